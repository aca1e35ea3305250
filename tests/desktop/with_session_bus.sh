#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus of its own, never the user's:
#   with_session_bus.sh <command> [arguments...]
# The command finds the bus's address in both DBUS_SESSION_BUS_ADDRESS and
# SKORVANE_PRIVATE_BUS, so that it can tell that it was started this way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session --config-file="$here/session_bus.conf" -- \
    bash -c 'SKORVANE_PRIVATE_BUS=$DBUS_SESSION_BUS_ADDRESS exec "$@"' with_session_bus "$@"
