#!/usr/bin/env bash
# The installed program on a real X server:
#   real_window_test.sh <build dir> <real_window_probe> <artefact dir>
# Installs the build into a scratch prefix, starts Xvfb on a free display, runs
# <prefix>/bin/skorvane there through the xcb platform from an unrelated working
# directory, and checks that its window appears as "Skorvane" at 880 x 740, that a
# screenshot shows the window's areas in their colours at their places, and that
# a close request ends the process at once with exit code 0. The screenshot is
# left in <artefact dir>/real_window.png. On the way: the network module is
# installed with all it needs, and the running window has loaded libcurl (on its
# network thread, once the window was shown) without linking it.
set -euo pipefail
source "$(dirname "$0")/../desktop/xvfb.sh"

build=$1
probe=$2
artefacts=$3
mkdir -p "$artefacts"
scratch_dir
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
app=$scratch/prefix/bin/skorvane
[[ -x $app ]] || fail "the install put no executable at bin/skorvane"
module=$(find "$scratch/prefix" -name skorvane_http.so)
[[ -n $module ]] || fail "the install put no network module skorvane_http.so"
[[ $(dirname "$module") == "$scratch/prefix/lib"*/skorvane ]] || fail "the network module is at $module"
if ldd "$module" | grep -q 'not found'; then fail "the network module misses libraries: $(ldd "$module")"; fi
if ldd "$app" | grep -q libcurl; then fail "the program links libcurl itself"; fi
if readelf -d "$app" | grep -qE 'R(UN)?PATH'; then fail "the installed program has a run path"; fi

# Without any display the program says so in one line and fails.
set +e
headless=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" 2>&1)
headless_rc=$?
set -e
[[ $headless_rc -ne 0 ]] || fail "without a display the program exited with 0"
[[ $(printf '%s\n' "$headless" | wc -l) -eq 1 && -n $headless ]] ||
    fail "without a display the program printed, instead of one line: $headless"

start_xvfb "$scratch" || fail "no private X server"

mkdir "$scratch/elsewhere"
(cd "$scratch/elsewhere" && exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app") \
    >"$artefacts/real_window.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Skorvane$' | head -n1) ||
    fail "no visible window titled Skorvane appeared within 20 s"
info=$(xwininfo -id "$window")
field() { awk -F: -v k="$1" '$1 ~ k {gsub(/ /, "", $2); print $2}' <<<"$info"; }
width=$(field 'Width') height=$(field 'Height')
x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
[[ $width == 880 && $height == 740 ]] || fail "the window is ${width} x ${height}, not 880 x 740"
title=$(xdotool getwindowname "$window")
[[ $title == Skorvane ]] || fail "the window's title is '$title'"

# Keep the pointer off every control so that no hover colour shows, then give
# the first paint a moment: retry the screenshot until it matches or time is up.
xdotool mousemove 1279 1023
shot=$artefacts/real_window.png
report=
for _ in $(seq 40); do
    import -window root "$shot"
    if report=$("$probe" colours "$shot" "$x" "$y"); then report=; break; fi
    sleep 0.25
done
[[ -z $report ]] || fail "the screenshot $shot differs from the window's layout:"$'\n'"$report"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended before the close request"
# Loaded once the window is shown, so that the first "Создать" never waits for it.
for _ in $(seq 100); do
    grep -q libcurl "/proc/$app_pid/maps" && break
    sleep 0.02
done
grep -q libcurl "/proc/$app_pid/maps" || fail "the network module was not loaded after the window was shown"
"$probe" close "$window"
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "the program was still running 1 s after the close request"
fi
set +e
wait "$app_pid"
rc=$?
set -e
app_pid=
[[ $rc -eq 0 ]] || fail "the program ended with exit code $rc after the close request"
echo "window $window at ($x, $y), 880 x 740, colours as laid out; closed with exit code 0"
