#!/usr/bin/env bash
# Start-up and idle cost of skorvane beside a bare Qt window of the same size,
# both on one fresh Xvfb in the same run:
#
#   benchmarks/startup/measure.sh <build dir> [runs] [idle seconds]
#
# <build dir> is configured with -DSKORVANE_BENCHMARKS=ON and built. Each of
# the two programs is started <runs> times (default 7), alternately; each run
# gives the time from exec to the window being mapped and the peak resident
# memory one second later. Then both idle side by side for <idle seconds>
# (default 60) and their CPU time and wake-ups over that span are read.
# Prints the medians and the ratios skorvane / bare.
set -euo pipefail
source "$(dirname "$0")/../../tests/desktop/xvfb.sh"

build=$(cd "$1" && pwd)
runs=${2:-7}
idle=${3:-60}
app=$build/src/skorvane
bare=$build/benchmarks/startup/bare_window
probe=$build/benchmarks/startup/startup_probe
for f in "$app" "$bare" "$probe"; do
    [[ -x $f ]] || { echo "missing $f: build with -DSKORVANE_BENCHMARKS=ON first" >&2; exit 1; }
done

scratch=$(mktemp -d)
cleanup() {
    stop_xvfb
    rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb "$scratch"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# A private runtime directory, as a desktop session has.
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime

measure() {  # <name> <title> <idle seconds> <program>
    "$probe" "$2" "$3" "$4" >>"$scratch/$1.$3" </dev/null
}
# A warm-up of each, so that both start from the same file cache.
measure warmup Skorvane 0 "$app"
measure warmup bare 0 "$bare"
for _ in $(seq "$runs"); do
    measure skorvane Skorvane 0 "$app"
    measure bare bare 0 "$bare"
done
measure skorvane Skorvane "$idle" "$app" &
idle_app=$!
measure bare bare "$idle" "$bare" &
idle_bare=$!
wait "$idle_app" "$idle_bare"

# median <name> <idle> <field>
median() {
    sed -n "s/.*$3=\([0-9.]*\).*/\1/p" "$scratch/$1.$2" | sort -g |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
value() { sed -n "s/.*$3=\([0-9.]*\).*/\1/p" "$scratch/$1.$2" | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }

app_map=$(median skorvane 0 map_ms) bare_map=$(median bare 0 map_ms)
app_mem=$(median skorvane 0 hwm_kb) bare_mem=$(median bare 0 hwm_kb)
app_cpu=$(value skorvane "$idle" idle_cpu_ms) bare_cpu=$(value bare "$idle" idle_cpu_ms)
app_wake=$(value skorvane "$idle" idle_wakeups) bare_wake=$(value bare "$idle" idle_wakeups)

printf 'runs: %d each, idle span: %d s, display %s\n' "$runs" "$idle" "$DISPLAY"
printf '%-28s %12s %12s %8s %8s\n' measure skorvane bare ratio goal
printf '%-28s %12s %12s %8s %8s\n' "start to mapped (ms)" "$app_map" "$bare_map" \
    "$(ratio "$app_map" "$bare_map")" "<= 1.2"
printf '%-28s %12s %12s %8s %8s\n' "peak resident memory (kB)" "$app_mem" "$bare_mem" \
    "$(ratio "$app_mem" "$bare_mem")" "<= 1.3"
printf '%-28s %12s %12s %8s %8s\n' "idle CPU time (ms)" "$app_cpu" "$bare_cpu" \
    "$(ratio "$app_cpu" "$bare_cpu")" "~ 1"
printf '%-28s %12s %12s %8s %8s\n' "idle wake-ups" "$app_wake" "$bare_wake" \
    "$(ratio "$app_wake" "$bare_wake")" "~ 1"
echo "start-up samples (ms): skorvane $(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' "$scratch/skorvane.0" | tr '\n' ' ')"
echo "                       bare     $(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' "$scratch/bare.0" | tr '\n' ' ')"
