#!/usr/bin/env bash
# Three record managers at once on one pair: two add cards, one deletes the
# cards the pair began with, one by one. Then the same three scripts one
# after another on the same start, as the baseline. Every program must end
# with 0 and nothing on standard error, and the pair must hold exactly the
# cards added, each program's in its order, with its entries.
# Usage: two_windows.sh BUILD-DIR [CARDS-EACH]
set -euo pipefail
build="$(cd "$1" && pwd)"
each="${2:-150}"
prog="$build/cardbase/cardbase2"
work="$(mktemp -d "${TMPDIR:-/tmp}/cardbase-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
old=$((each * 2 / 3))

# The start: OLD001X ... as cards of edition 2 with their entries.
python3 - "$work/start" "$old" <<'EOF'
import sys
out, n = sys.argv[1], int(sys.argv[2])
cards = bytearray()
for i in range(1, n + 1):
    c = bytearray(676)
    call = b"OLD%03dX" % i
    c[0] = len(call); c[1:1 + len(call)] = call
    cards += c
open(out + ".DTA", "wb").write(cards)
open(out + ".IDX", "wb").write(b"".join(cards[k * 676:k * 676 + 159] for k in range(n)))
EOF

adder() {  # PREFIX: a script adding $each cards PREFIX001 ...
    printf 'Space Right Enter wait=2100\n'
    for i in $(seq 1 "$each"); do
        printf '"`%s%03d" Enter "`Operator %d" Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Ctrl-C\n' \
            "$1" "$i" "$i"
    done
    printf '"Q" Enter wait=100 Esc wait=50 Esc\n'
}
adder A > "$work/a.keys"
adder B > "$work/b.keys"
{
    printf 'Space\n'
    for i in $(seq 1 "$old"); do
        printf 'Enter "`OLD%03dX" Enter wait=50 Ctrl-Q wait=300 Ctrl-C wait=300 "0" wait=50 Enter "`0" Enter\n' "$i"
    done
    printf 'wait=100 Esc wait=50 Esc\n'
} > "$work/c.keys"

fresh() {
    rm -rf "$work/run" && mkdir -p "$work/run"
    cp "$build/data/"*.FIG "$work/run/"
    cp "$work/start.DTA" "$work/run/GENERAL2.DTA"
    cp "$work/start.IDX" "$work/run/GENERAL2.IDX"
}
one() {  # NAME: runs the program with NAME.keys in the pair's folder
    (cd "$work/run" && "$prog" --headless --keys="$work/$1.keys" >"$work/$1.out" 2>"$work/$1.err"; echo $? >"$work/$1.code")
}
now_ms() { date +%s%3N; }
# The pair must hold A's cards in order and B's in order, nothing else, and
# every entry its card's; each program must have ended well.
verify() {
    for p in a b c; do
        if [ "$(cat "$work/$p.code")" != 0 ] || [ -s "$work/$p.err" ]; then
            echo "$p ended with $(cat "$work/$p.code"): $(cat "$work/$p.err")" >&2
            exit 1
        fi
    done
    python3 - "$work/run/GENERAL2" "$each" <<'EOF'
import sys
base, each = sys.argv[1], int(sys.argv[2])
cards, index = open(base + ".DTA", "rb").read(), open(base + ".IDX", "rb").read()
assert len(cards) % 676 == 0 and len(index) == len(cards) // 676 * 159, "sizes"
calls = []
for k in range(len(cards) // 676):
    c = cards[k * 676:(k + 1) * 676]
    assert index[k * 159:(k + 1) * 159][:c[0] + 1] == c[:c[0] + 1], "entry %d" % k
    calls.append(c[1:1 + c[0]].decode())
for p in "AB":
    mine = [c for c in calls if c.startswith(p)]
    assert mine == ["%s%03d" % (p, i) for i in range(1, each + 1)], p + "'s cards"
assert len(calls) == 2 * each, "other cards left: %s" % [c for c in calls if c[0] not in "AB"]
print(len(calls))
EOF
}

fresh
start=$(now_ms)
one a & one b & one c &
wait
together=$(($(now_ms) - start))
left_together=$(verify)

fresh
start=$(now_ms)
one a; one b; one c
alone=$(($(now_ms) - start))
left_alone=$(verify)

ops=$((each * 2 + old))
printf '%-52s %8d ms, %d cards left\n' "$ops operations by 3 programs at once" "$together" "$left_together"
printf '%-52s %8d ms, %d cards left   ratio %s\n' "  baseline: the same one after another" "$alone" "$left_alone" \
    "$(awk -v a="$together" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
