#!/usr/bin/env bash
# Runs a command as a desktop session with assistive technology runs it: on a
# private D-Bus session bus where the accessibility bus (at-spi) is up, with
# Qt's accessibility switched on, on a private Xvfb:
#   with_accessibility_bus.sh <command> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${SKORVANE_IN_PRIVATE_BUS:-} ]]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -m 700 "$scratch/runtime"
    # The accessibility bus keeps its socket under the runtime directory.
    SKORVANE_IN_PRIVATE_BUS=1 XDG_RUNTIME_DIR=$scratch/runtime \
        dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
    exit
fi

# A screen reader's session has the accessibility bus running before any
# program starts: asking for its address starts it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
# Qt otherwise waits for a screen reader to say it is there.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
bash "$here/with_xvfb.sh" "$@"
