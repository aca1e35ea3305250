#!/usr/bin/env bash
# close_while_busy_test.sh <program> [scale]: runs both cases of the close
# test and checks that each process ended within 1 s (times scale) of its close
# request. The name-lookup case runs in a private network and mount namespace
# whose resolver is the program's own silent name server; where namespaces
# cannot be made, it is skipped (exit 77 when nothing else ran either).
set -u
program=$1
scale=${2:-1}
failed=0

now_ms() { date +%s%3N; }

check() {  # <label> <output> <exit code>
    local requested ended
    requested=$(sed -n 's/^close requested at \([0-9]*\)$/\1/p' <<<"$2")
    ended=$(now_ms)
    echo "$1: $(grep -E 'shut down in|gone in' <<<"$2" | paste -sd ' '), process ended $((ended - requested)) ms after the close request"
    if [[ $3 -ne 0 || -z $requested ]] || ((ended - requested > 1000 * scale)); then
        echo "$1: FAILED (exit code $3)"
        failed=1
    fi
}

out=$("$program" reading "$scale")
check "a 30 MB HTML mail being read" "$out" $?

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "nameserver 127.0.0.1" >"$scratch/resolv.conf"
echo "127.0.0.1 localhost" >"$scratch/hosts"
if unshare -rnm true 2>/dev/null; then
    out=$(unshare -rnm sh -c 'ip link set lo up && mount --bind "$1" /etc/resolv.conf &&
        mount --bind "$2" /etc/hosts && exec "$3" resolver "$4"' sh \
        "$scratch/resolv.conf" "$scratch/hosts" "$program" "$scale")
    code=$?
    if [[ $code -eq 77 ]]; then
        echo "a silent name server: skipped ($out)"
    else
        check "a name lookup that gets no answer" "$out" $code
    fi
else
    echo "a silent name server: skipped, no private namespaces here"
fi
exit $failed
