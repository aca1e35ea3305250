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
cmake --build "$build" --target fuzz_html_text fuzz_message_age fuzz_json_replies -j "$(nproc)"

status=0
for name in html_text message_age json_replies; do
  work=$build/fuzz-run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "$repo/fuzz/corpus/$name/." "$work/corpus/"
  case $name in
    html_text) max_len=131072 ;;
    json_replies) max_len=16384 ;;
    *) max_len=4096 ;;
  esac
  echo "=== fuzz_$name for ${seconds}s ==="
  if ! (cd "$work" && "$build/fuzz/fuzz_$name" \
          -max_total_time="$seconds" -max_len="$max_len" -timeout=2 \
          -rss_limit_mb=512 -malloc_limit_mb=64 \
          -dict="$repo/fuzz/$name.dict" -artifact_prefix="$work/artifacts/" \
          -print_final_stats=1 corpus); then
    echo "fuzz_$name failed; the input is in $work/artifacts" >&2
    status=1
  fi
done
exit "$status"
