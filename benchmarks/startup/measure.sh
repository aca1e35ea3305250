#!/usr/bin/env bash
# Start-up and idle cost of skorvane beside two yardsticks, all on one fresh
# Xvfb in the same run:
#
#   benchmarks/startup/measure.sh <build dir> [runs] [idle seconds]
#
# The yardsticks:
#   pixels  a window of the same size that shows the same static texts, fonts,
#           emoji and dark panels with no logic (the toolkit's floor for the
#           first frame; the start-up goals are ratios against it). Taken from
#           $SKORVANE_PIXELS_WINDOW, or else <build dir>/yardsticks/pixels_window/pixels.
#   bare    an empty Qt window of the same size (benchmarks/startup/bare_window).
#   linked  when built (benchmarks/startup, skorvane_curl_linked): the same
#           program with libcurl linked in instead of loaded with the first
#           request; its column says what loading libcurl later saves.
#
# <build dir> is configured with -DSKORVANE_BENCHMARKS=ON and built. The three
# programs are started <runs> times (default 7) each, in turn; each run gives
# the time from exec to the window being mapped, the peak resident memory until
# the map (what the window alone cost) and the peak 1.5 s later (with what
# follows the map). Then all three idle side by side for <idle seconds> (default 60)
# and their CPU time and wake-ups over that span are read. Prints the medians
# and the ratios skorvane / pixels and skorvane / bare.
set -euo pipefail
source "$(dirname "$0")/../../tests/desktop/xvfb.sh"

build=$(cd "$1" && pwd)
runs=${2:-7}
idle=${3:-60}
app=$build/src/skorvane
bare=$build/benchmarks/startup/bare_window
pixels=${SKORVANE_PIXELS_WINDOW:-$build/yardsticks/pixels_window/pixels}
probe=$build/benchmarks/startup/startup_probe
linked=$build/src/skorvane_curl_linked
[[ -x $linked ]] || linked=
for f in "$app" "$bare" "$probe"; do
    [[ -x $f ]] || { echo "missing $f: build with -DSKORVANE_BENCHMARKS=ON first" >&2; exit 1; }
done
[[ -x $pixels ]] || {
    echo "missing the same-pixels window $pixels: build it into <build dir>/yardsticks/pixels_window" \
        "(cmake -S <its sources> -B <build dir>/yardsticks/pixels_window) or name it in SKORVANE_PIXELS_WINDOW" >&2
    exit 1
}

scratch_dir
xcb_session

measure() {  # <name> <title> <idle seconds> <program>
    "$probe" "$2" "$3" "$4" >>"$scratch/$1.$3" </dev/null
}
# A warm-up of each, so that all start from the same file cache.
measure warmup Skorvane 0 "$app"
measure warmup pixels 0 "$pixels"
measure warmup bare 0 "$bare"
[[ -z $linked ]] || measure warmup Skorvane 0 "$linked"
for _ in $(seq "$runs"); do
    measure skorvane Skorvane 0 "$app"
    [[ -z $linked ]] || measure linked Skorvane 0 "$linked"
    measure pixels pixels 0 "$pixels"
    measure bare bare 0 "$bare"
done
measure skorvane Skorvane "$idle" "$app" &
idle_app=$!
measure pixels pixels "$idle" "$pixels" &
idle_pixels=$!
measure bare bare "$idle" "$bare" &
idle_bare=$!
wait "$idle_app" "$idle_pixels" "$idle_bare"

# median <name> <idle> <field>
median() {
    sed -n "s/.*$3=\([0-9.]*\).*/\1/p" "$scratch/$1.$2" | sort -g |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
value() { sed -n "s/.*$3=\([0-9.]*\).*/\1/p" "$scratch/$1.$2" | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
samples() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$scratch/$1.0" | tr '\n' ' '; }

row() {  # <label> <field> <goal against pixels> [idle]
    local span=0 get=median
    if [[ ${4:-} == idle ]]; then span=$idle get=value; fi
    local a p b
    a=$($get skorvane "$span" "$2") p=$($get pixels "$span" "$2") b=$($get bare "$span" "$2")
    printf '%-27s %10s %10s %10s %9s %9s %7s\n' "$1" "$a" "$p" "$b" "$(ratio "$a" "$p")" \
        "$(ratio "$a" "$b")" "$3"
}

printf 'runs: %d each, idle span: %d s, display %s\n' "$runs" "$idle" "$DISPLAY"
printf '%-27s %10s %10s %10s %9s %9s %7s\n' measure skorvane pixels bare "/ pixels" "/ bare" goal
row "start to mapped (ms)" map_ms "<= 1.10"
row "peak memory at map (kB)" map_peak_kb "<= 1.10"
row "peak memory +1.5 s (kB)" hwm_kb "<= 1.40"
row "idle CPU time (ms)" idle_cpu_ms "~ 1" idle
row "idle wake-ups" idle_wakeups "~ 1" idle
echo "start-up samples (ms): skorvane $(samples skorvane map_ms)"
echo "                       pixels   $(samples pixels map_ms)"
echo "                       bare     $(samples bare map_ms)"
if [[ -n $linked ]]; then
    for field in "start to mapped (ms):map_ms" "peak memory at map (kB):map_peak_kb" "peak memory +1.5 s (kB):hwm_kb"; do
        a=$(median skorvane 0 "${field#*:}") l=$(median linked 0 "${field#*:}")
        printf 'linked libcurl, %-27s %10s, skorvane / linked %s\n' "${field%%:*}" "$l" "$(ratio "$a" "$l")"
    done
    echo "start-up samples (ms): linked   $(samples linked map_ms)"
fi
echo "peak at map (kB):      skorvane $(samples skorvane map_peak_kb)"
echo "                       pixels   $(samples pixels map_peak_kb)"
echo "peak +1.5 s (kB):      skorvane $(samples skorvane hwm_kb)"
echo "                       pixels   $(samples pixels hwm_kb)"
[[ -z $linked ]] || echo "                       linked   $(samples linked hwm_kb)"
