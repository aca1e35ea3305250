#!/usr/bin/env bash
# The copied address can still be pasted after the program has ended:
#   clipboard_manager_test.sh <clipboard_handover program>
#
# On a private Xvfb, with a clipboard manager running, the program creates a
# mailbox, copies its address, prints it and ends the normal way; only then
# does another X client (xclip) read the clipboard, which by now only the
# manager can answer.
#
# The manager is the one of xfsettingsd (xfce4-settings). It keeps nothing on
# its own: it takes the clipboard over only when its owner hands it over on
# the way out (the CLIPBOARD_MANAGER / SAVE_TARGETS protocol), so a program
# that skips that step leaves an empty clipboard behind and this test fails.
# xfsettingsd needs a session bus, for its settings store (xfconfd, which the
# bus starts on demand); the test gives it a private one.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb.sh"

scratch=$(mktemp -d)
manager_pid=
bus_pid=
cleanup() {
    local status=$?
    if [[ -n $manager_pid ]]; then
        kill "$manager_pid" 2>/dev/null || true
        wait "$manager_pid" 2>/dev/null || true
    fi
    if [[ -n $bus_pid ]]; then
        # What the bus started on demand (xfconfd) is not our child and
        # outlives the bus: ask the bus for the processes still on it.
        local pid clients
        clients=$(bus_clients)
        for pid in $clients; do
            kill "$pid" 2>/dev/null || true
        done
        # It saves its settings on the way out; the scratch directory goes
        # only after that.
        for pid in $clients; do
            for _ in $(seq 100); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.05
            done
        done
        kill "$bus_pid" 2>/dev/null || true
        wait "$bus_pid" 2>/dev/null || true
    fi
    stop_xvfb
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        "org.freedesktop.DBus.$1" "${@:2}" 2>/dev/null
}

# Process ids of the clients connected to the private bus.
bus_clients() {
    local name
    for name in $(bus ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
        bus GetConnectionUnixProcessID "string:$name" | awk '/uint32/ { print $2 }'
    done
}

fail() {
    echo "FAIL: $*" >&2
    for log in "$scratch"/*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Everything the manager and its settings store write stays in the scratch
# directory; no accessibility bus is started.
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
unset SESSION_MANAGER

for tool in xfsettingsd dbus-daemon dbus-send xclip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --tests)"
done
start_xvfb "$scratch" || fail "no X server"

dbus-daemon --session --nofork --address="unix:path=$scratch/bus" >"$scratch/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 100); do
    [[ -S $scratch/bus ]] && break
    kill -0 "$bus_pid" 2>/dev/null || fail "the session bus did not start"
    sleep 0.05
done
[[ -S $scratch/bus ]] || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/bus

# -D: there is no window manager to wait for.
xfsettingsd -D --sm-client-disable >"$scratch/manager.log" 2>&1 &
manager_pid=$!

# The program waits for the manager to claim CLIPBOARD_MANAGER before it
# copies anything, and must have ended before the clipboard is read.
QT_QPA_PLATFORM=xcb "$program" >"$scratch/address" 2>"$scratch/program.log" ||
    fail "the program ended with status $?"
address=$(cat "$scratch/address")
[[ $address == *@* ]] || fail "the program printed no address: '$address'"
kill -0 "$manager_pid" 2>/dev/null || fail "the clipboard manager is gone"

timeout 10 xclip -o -selection clipboard >"$scratch/pasted" 2>"$scratch/xclip.log" ||
    fail "nothing to paste after the program ended (xclip status $?)"
# Byte for byte: the address and nothing else, not even a line break.
printf '%s' "$address" | cmp -s - "$scratch/pasted" ||
    fail "pasted '$(cat "$scratch/pasted")' instead of the copied address '$address'"
echo "pasted after the program ended: $address"
