#!/usr/bin/env bash
# Memory of the window with 1, 5 and 20 open mailboxes (100 messages each,
# five read in each) beside the same-pixels window, on one fresh Xvfb in the
# same run; then, with a soak span given, 20 mailboxes opened and closed round
# after round for that long:
#
#   benchmarks/ui/mailboxes_memory.sh <build dir> [runs] [soak seconds]
#
# <build dir> is configured with -DSKORVANE_BENCHMARKS=ON and the tests (the
# default), and built. The same-pixels window is taken as measure.sh takes it.
# Prints the median peak resident memory of each, its ratio to the pixels
# window, and the soak's resident memory at its end against after its first
# round (the goal: within 10 %).
set -euo pipefail
source "$(dirname "$0")/../../tests/desktop/xvfb.sh"

build=$(cd "$1" && pwd)
runs=${2:-3}
soak=${3:-0}
probe=$build/benchmarks/ui/mailboxes_memory_probe
startup=$build/benchmarks/startup/startup_probe
pixels=${SKORVANE_PIXELS_WINDOW:-$build/yardsticks/pixels_window/pixels}
for f in "$probe" "$startup" "$pixels"; do
    [[ -x $f ]] || { echo "missing $f (see benchmarks/startup/measure.sh for the pixels window)" >&2; exit 1; }
done

scratch_dir
xcb_session

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

for _ in $(seq "$runs"); do
    "$startup" pixels 0 "$pixels" </dev/null | field hwm_kb >>"$scratch/pixels"
    for n in 1 5 20; do "$probe" open "$n" </dev/null | field hwm_kb >>"$scratch/open$n"; done
done
p=$(median <"$scratch/pixels")
printf '%-28s %12s %10s\n' measure "peak kB" "/ pixels"
printf '%-28s %12s %10s\n' "same-pixels window" "$p" "1.00"
for n in 1 5 20; do
    v=$(median <"$scratch/open$n")
    printf '%-28s %12s %10s\n' "window, $n open mailboxes" "$v" "$(awk -v a="$v" -v b="$p" 'BEGIN {printf "%.2f", a / b}')"
done
if [[ $soak -gt 0 ]]; then
    echo "soak of ${soak} s, 20 mailboxes opened and closed in turn:"
    "$probe" soak "$soak" </dev/null
fi
