#!/usr/bin/env bash
# Takes the window's scenes (tests/ui/window_shots_test.cpp) from a build that
# already holds the window_shots_test program, against the fake service,
# offscreen, and puts each beside the same scene of another build.
#
#   scripts/screenshots.sh <build dir> <out dir> [<older build dir>]
#
# <out dir>/after_<size>_<scene>.png come from <build dir>; with a third
# argument, <out dir>/before_<size>_<scene>.png come from that build's own
# window_shots_test. Every scene that has both, from this run or an earlier
# one, becomes <out dir>/side_by_side_<size>_<scene>.png (before on the left).
# Nothing is built here; ImageMagick's convert joins the pictures.
set -euo pipefail

if (($# < 2 || $# > 3)); then
    echo "usage: $0 <build dir> <out dir> [<older build dir>]" >&2
    exit 2
fi
out=$2
mkdir -p "$out"
command -v convert >/dev/null || { echo "convert (ImageMagick) is needed to join the pictures" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# take <build dir> <prefix>
take() {
    local driver=$1/tests/ui/window_shots_test
    if [[ ! -x $driver ]]; then
        echo "no $driver: build its window_shots_test target first" >&2
        exit 1
    fi
    local shots=$work/$2
    mkdir -p "$shots"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SKORVANE_SHOTS=$shots "$driver" --gtest_brief=1
    local picture
    for picture in "$shots"/*.png; do
        [[ -e $picture ]] || { echo "$driver kept no picture" >&2; exit 1; }
        mv "$picture" "$out/$2_$(basename "$picture")"
    done
}

take "$1" after
(($# == 3)) && take "$3" before

for after in "$out"/after_*.png; do
    scene=${after##*/after_}
    before=$out/before_$scene
    [[ -e $before ]] || continue
    convert "$before" -background '#808080' -gravity east -splice 12x0 "$work/gap.png"
    convert "$work/gap.png" "$after" +append "$out/side_by_side_$scene"
done
ls "$out"
