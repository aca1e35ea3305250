#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time,
# starting from a copy of its seed corpus in the build directory (the corpus in
# the repository is never written). Fails on any crash, sanitizer report, leak,
# slow input or memory-hungry input.
#
# Limits for the HTML target (an ASan + UBSan build; gumbo itself is not
# instrumented): inputs up to 128 KiB, the size of a long mail, at which
# quadratic work shows: the reconstruction seed took the parser 3 s here before
# its work was bounded. The slowest ordinary input of that size takes about
# 0.15 s, so a 2 s limit leaves room for a loaded machine. A parse of 128 KiB
# may take 12 MiB (html_memory_limit); the process with ASan's shadow,
# quarantine and the fuzzer's corpus stays near 200 MiB.
#
# The reply readers take inputs up to 16 KiB: room for a page of a message
# list, and for nesting and number shapes that the JSON reader handles alone.
#
# The formatted layout target lays out the sanitiser's kept form with Qt (not
# instrumented) at the formatted view's width, inputs up to 64 KiB. Its
# -timeout is a guard against a layout that never ends, not a measure of speed
# (the benchmark in benchmarks/text is): an ordinary input takes milliseconds,
# the costliest that the sanitiser lets through well under a second even with
# the sanitizers. Qt's fonts and caches take more memory than the text
# targets, so the limits are higher; fontconfig's caches, kept for the life of
# the process, are no leak (formatted_layout.lsan).
#   usage: fuzz/run.sh <builddir> <seconds>
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 <builddir> <seconds>" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
seconds=$2

cmake -S "$repo" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSKORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_html_text fuzz_message_age fuzz_json_replies fuzz_formatted_layout \
  -j "$(nproc)"

status=0
for name in html_text message_age json_replies formatted_layout; do
  work=$build/fuzz-run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "$repo/fuzz/corpus/$name/." "$work/corpus/"
  timeout=2 rss=512 malloc=64 lsan=${LSAN_OPTIONS:-}
  case $name in
    html_text) max_len=131072 ;;
    json_replies) max_len=16384 ;;
    formatted_layout)
      max_len=65536 timeout=10 rss=2048 malloc=512
      lsan="suppressions=$repo/fuzz/formatted_layout.lsan"
      ;;
    *) max_len=4096 ;;
  esac
  echo "=== fuzz_$name for ${seconds}s ==="
  if ! (cd "$work" && LSAN_OPTIONS="$lsan" "$build/fuzz/fuzz_$name" \
          -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
          -rss_limit_mb="$rss" -malloc_limit_mb="$malloc" \
          -dict="$repo/fuzz/$name.dict" -artifact_prefix="$work/artifacts/" \
          -print_final_stats=1 corpus); then
    echo "fuzz_$name failed; the input is in $work/artifacts" >&2
    status=1
  fi
done
exit "$status"
