#!/usr/bin/env bash
# Runs a command in a home of its own, on a private session bus, with an
# unlocked gnome-keyring as the Secret Service there, or with none:
#   with_keyring.sh [--no-keyring] <command> [arguments...]
# HOME and every XDG_* folder point into a fresh directory, removed afterwards,
# so that nothing of the user's is read or written.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SKORVANE_PRIVATE_BUS:-}" ]; then
    exec bash "$here/with_session_bus.sh" bash "$0" "$@"
fi
keyring=yes
if [ "${1:-}" = --no-keyring ]; then
    keyring=no
    shift
fi
home=$(mktemp -d)
daemon=
cleanup() {
    if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime
if [ $keyring = yes ]; then
    # The password creates the login keyring and leaves it unlocked (an empty
    # one makes no keyring at all).
    echo -n skorvane | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
               org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
            break
        fi
        sleep 0.1
    done
fi
"$@"
