#!/usr/bin/env bash
# Three record managers adding cards at once on one pair, a few hundred
# times: every key typed must arrive, so each run must end with every
# program's cards whole, each program's in its order, and each program must
# end with 0. Prints the cards whose keys all arrived and the runs that lost
# any. Usage: bench/adders.sh BUILD-FOLDER [RUNS] [CARDS-EACH]
set -euo pipefail
build="$(cd "$1" && pwd)"
runs="${2:-300}"
each="${3:-10}"
prog="$build/cardbase/cardbase2"
work="$(mktemp -d "${TMPDIR:-/tmp}/adders-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$build/data/"*.FIG "$work/"

adder() {  # PREFIX: a script adding $each cards PREFIX001 ...
    printf 'Space Right Enter wait=2100\n'
    for i in $(seq 1 "$each"); do
        printf '"`%s%03d" Enter "`Operator %d" Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Ctrl-C\n' \
            "$1" "$i" "$i"
    done
    printf '"Q" Enter wait=100 Esc wait=50 Esc\n'
}
for p in A B C; do adder "$p" >"$work/$p.keys"; done

arrived=0 lost_runs=0
for ((run = 1; run <= runs; run++)); do
    rm -f "$work"/GENERAL2.* "$work"/*.rc
    : >"$work/GENERAL2.DTA"
    : >"$work/GENERAL2.IDX"
    for p in A B C; do
        (cd "$work" && { "$prog" --headless --keys="$work/$p.keys" >/dev/null 2>&1; echo $? >"$work/$p.rc"; }) &
    done
    wait
    good="$(python3 - "$work" "$each" <<'PY'
import sys
work, each = sys.argv[1], int(sys.argv[2])
cards = open(work + "/GENERAL2.DTA", "rb").read()
calls = [cards[k * 676 + 1:k * 676 + 1 + cards[k * 676]].decode("latin1") for k in range(len(cards) // 676)]
good = 0
for p in "ABC":
    mine = [c for c in calls if c.startswith(p)]
    want = ["%s%03d" % (p, i) for i in range(1, each + 1)]
    good += sum(1 for c in want if c in mine) if mine == [c for c in want if c in mine] else 0
print(good if len(calls) == 3 * each else min(good, len(calls)))
PY
)"
    arrived=$((arrived + good))
    rcs="$(cat "$work"/*.rc | tr -d '\n')"
    if [ "$good" -ne $((3 * each)) ] || [ "$rcs" != "000" ]; then
        lost_runs=$((lost_runs + 1))
        echo "run $run: $good of $((3 * each)) cards whole, exit codes $rcs" >&2
    fi
done
printf '%-46s %d of %d cards with every key   runs that lost a key: %d of %d (goal 0)\n' \
    "three programs adding $each cards each at once" "$arrived" $((runs * 3 * each)) "$lost_runs" "$runs"
