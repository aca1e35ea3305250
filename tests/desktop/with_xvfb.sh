#!/usr/bin/env bash
# Runs a command on a private Xvfb through Qt's xcb platform:
#   with_xvfb.sh <command> [arguments...]
# Xvfb picks a free display number itself; it is stopped when the command ends.
set -euo pipefail

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[[ -s $scratch/display ]] || { echo "Xvfb reported no display number" >&2; exit 1; }

DISPLAY=:$(head -n1 "$scratch/display") QT_QPA_PLATFORM=xcb "$@"
