#!/usr/bin/env bash
# The program's answers on its command line, with no display of any kind:
#   command_line_answers.sh <skorvane executable> <expected version>
# --help and --version answer on standard output with exit code 0, the help in
# Russian under a Russian locale and in English otherwise; an unknown option is
# one line on standard error with exit code 2. Used on the build and on the
# program inside the built package.
set -uo pipefail
app=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs the program without any display, in the locale $locale (C unless set);
# sets rc, out and err.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u LC_MESSAGES -u LANGUAGE \
        LC_ALL="${locale:-C}" LANG="${locale:-C}" "$app" "$@" >"$scratch/out" 2>"$scratch/err"
    rc=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

run --help
[[ $rc -eq 0 ]] || fail "--help exited with $rc"
[[ $out == "Usage: skorvane "* ]] || fail "--help printed: $out"
for option in --help --version; do
    grep -q -- "$option" "$scratch/out" || fail "--help does not name $option"
done
[[ -z $err ]] || fail "--help wrote to standard error: $err"

locale=ru_RU.UTF-8 run --help
[[ $rc -eq 0 ]] || fail "--help under a Russian locale exited with $rc"
[[ $out == "Использование: skorvane "* ]] || fail "--help under a Russian locale printed: $out"
for option in --help --version; do
    grep -q -- "$option" "$scratch/out" || fail "the Russian --help does not name $option"
done
grep -q "Usage" "$scratch/out" && fail "the Russian --help is partly English: $out"
[[ -z $err ]] || fail "--help under a Russian locale wrote to standard error: $err"

run --version
[[ $rc -eq 0 ]] || fail "--version exited with $rc"
[[ $out == "skorvane $version" ]] || fail "--version printed '$out', not 'skorvane $version'"
[[ -z $err ]] || fail "--version wrote to standard error: $err"

run --no-such-option
[[ $rc -eq 2 ]] || fail "an unknown option exited with $rc, not 2"
[[ -z $out ]] || fail "an unknown option wrote to standard output: $out"
[[ $(wc -l <"$scratch/err") -eq 1 && $err == *"--no-such-option"* ]] ||
    fail "an unknown option gave, instead of one line naming it: $err"

run
[[ $rc -eq 1 ]] || fail "without a display and without options the program exited with $rc, not 1"
[[ $(wc -l <"$scratch/err") -eq 1 && $err == "skorvane: "* ]] ||
    fail "without a display the program said, instead of one line: $err"

if ((failures > 0)); then exit 1; fi
echo "--help, --version, an unknown option and no display answered as expected"
