#!/usr/bin/env bash
# The program in a Wayland session it cannot use (the socket named by
# WAYLAND_DISPLAY accepts nothing and no Qt Wayland plugin is added):
#   display_fallback_test.sh <skorvane executable> <real_window_probe>
# Without an X display it says so in one line and exits with 1, where Qt would
# abort with its multi-line diagnostic. With an X display (a private Xvfb) it
# opens its window there, through Qt's xcb platform, without a word from Qt
# about the missing Wayland plugin, and a close request ends it with 0.
set -euo pipefail
source "$(dirname "$0")/xvfb.sh"

app=$1
probe=$2
scratch_dir
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/runtime" "$scratch/plugins"
chmod 700 "$scratch/runtime"
wayland_session=(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_SOCKET
    XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$scratch/runtime" WAYLAND_DISPLAY=wayland-skorvane-test
    QT_PLUGIN_PATH="$scratch/plugins")

set +e
"${wayland_session[@]}" "$app" >"$scratch/out" 2>"$scratch/err"
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "without any usable display the program exited with $rc, not 1: $(cat "$scratch/err")"
[[ $(wc -l <"$scratch/err") -eq 1 ]] || fail "without any usable display it said: $(cat "$scratch/err")"
grep -q '^skorvane: ' "$scratch/err" || fail "the line is not the program's own: $(cat "$scratch/err")"
[[ ! -s $scratch/out ]] || fail "it wrote to standard output: $(cat "$scratch/out")"

start_xvfb "$scratch" || fail "no private X server"
"${wayland_session[@]}" DISPLAY="$DISPLAY" "$app" >"$scratch/out" 2>"$scratch/err" &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Skorvane$' | head -n1) ||
    fail "no window on the X display within 20 s: $(cat "$scratch/err")"
"$probe" close "$window"
set +e
timeout 10 tail --pid="$app_pid" -f /dev/null
wait "$app_pid"
rc=$?
set -e
app_pid=
[[ $rc -eq 0 ]] || fail "after the close request the program exited with $rc"
if grep -q 'qt\.qpa' "$scratch/err"; then
    fail "Qt was left to find out about Wayland itself: $(cat "$scratch/err")"
fi
echo "no display: one line and exit code 1; X display: window $window on xcb, closed with exit code 0"
