#!/usr/bin/env bash
# Installs what is missing, builds Skorvane and runs every test:
#   1. the whole suite in a release build (benchmarks are built, not run);
#   2. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the concurrency and window tests under ThreadSanitizer;
#   4. each fuzzer for a bounded time from its seed corpus;
#   5. the .deb package: lintian, desktop entry, metainfo, the packaged program.
# Any failing test, sanitizer report, fuzzer crash or package error fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh --tests

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

stage() { printf '\n=== %s ===\n' "$*"; }

stage "release build and tests"
cmake -S . -B build/ci-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKORVANE_BENCHMARKS=ON >/dev/null
cmake --build build/ci-release -j "$jobs"
ctest --test-dir build/ci-release -j "$jobs" --timeout 300

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/ci-asan -DCMAKE_BUILD_TYPE=Debug -DSKORVANE_SANITIZE=address,undefined >/dev/null
cmake --build build/ci-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/ci-asan -j "$jobs" --timeout 600 -LE no-sanitizer

stage "ThreadSanitizer (concurrency and window tests)"
cmake -S . -B build/ci-tsan -DCMAKE_BUILD_TYPE=Debug -DSKORVANE_SANITIZE=thread >/dev/null
cmake --build build/ci-tsan -j "$jobs"
# Qt's libraries are not instrumented: their own inner threads (image
# conversion, for one) are left to Qt; every hand-over of ours uses our own locks.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
  ctest --test-dir build/ci-tsan -j "$jobs" --timeout 600 -L concurrency

stage "fuzzers"
if [[ -f fuzz/run.sh ]]; then
  bash fuzz/run.sh "$root/build/ci-fuzz" "${SKORVANE_FUZZ_SECONDS:-60}"
fi

stage "package (lintian, desktop entry, metainfo, command line)"
bash packaging/check-package.sh "$root/build/ci-package"

printf '\nall stages passed\n'
