#!/usr/bin/env bash
# Labels against the text conversion of the same cards, each --labels run in
# turn with --convert (the ratio the median of the pairs'), on two card files
# of 32767 cards: the converter benchmark's, every field at its capacity, so
# that every line of every label is cut (each card a call sign of its own),
# and a station's log, whose operators, QTHs, countries, bands and reports
# come back from card to card. Memory: the peak on 100 cards (5 sheets)
# against 32767 (1561 sheets), in file order and in bureau order, which
# keeps a sort key per card. With a second build folder, that build's
# labels are timed too, against the same text conversion in the same run.
# Usage: bench/labels.sh BUILD-FOLDER [EARLIER-BUILD-FOLDER]
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
conv="$build/cardconv/cardconv2"
earlier="${2:+$(cd "$2" && pwd)/cardconv/cardconv2}"
work="$(mktemp -d "${TMPDIR:-/tmp}/cardconv-labels.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# make_cards full|log COUNT FILE
make_cards() {
    python3 - "$@" <<'PY'
import random, sys
kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
caps = [35, 50, 35, 35, 100, 100, 3, 3, 3, 100, 100, 100]
random.seed(1)
def card(values):
    out = bytearray()
    for cap, v in zip(caps, values + [b""] * (len(caps) - len(values))):
        v = v[:cap]
        out += bytes([len(v)]) + v + bytes(cap - len(v))
    return bytes(out)
prefixes = "DL G F I EA OE HB9 SP OK PA ON OZ SM LA OH K W N VE JA VK ZL HS 9A S5 LZ YO HA UA".split()
countries = [c.encode() for c in ("Germany", "England", "France", "Italy", "Spain", "Austria", "Switzerland",
             "Poland", "Czech Republic", "Netherlands", "Belgium", "Denmark", "Sweden", "Norway", "Finland",
             "United States", "Canada", "Japan", "Australia", "New Zealand", "Thailand", "Croatia", "Slovenia")]
with open(path, "wb") as f:
    for k in range(n):
        if kind == "full":
            fields = [b"W" * cap for cap in caps]
            fields[0] = (b"%c%d" % (b"DGKWF"[k % 5], k)) + b"W" * 30
        else:
            call = b"%s%d%s" % (random.choice(prefixes).encode(), random.randint(0, 9),
                                "".join(random.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3)).encode())
            fields = [call, b"Name %d" % random.randint(1, 400), random.choice([b"80m", b"40m", b"20m", b"15m", b"10m"]),
                      random.choice(countries), b"Town %d" % random.randint(1, 1500), b"IC-7300, dipole",
                      random.choice([b"59", b"57", b"599"]), random.choice([b"59", b"55", b"589"]),
                      random.choice([b"100", b"50", b"5"])]
        f.write(card(fields))
PY
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for kind in full log; do
    mkdir -p "$work/$kind" "$work/$kind-small"
    make_cards $kind 32767 "$work/$kind/GENERAL2.DTA"
    make_cards $kind 100 "$work/$kind-small/GENERAL2.DTA"
    printf '%s cards: %s\n' "$kind" "$(cd "$work/$kind" && "$conv" --labels)"
    for order in file bureau; do
        read -r t m bt bm r < <("$measure" 5 "$work/$kind" /dev/null -- "$conv" --labels --order=$order \
            --vs "$work/$kind" -- "$conv" --convert)
        printf '%-50s %8.2f ms %7d KB   --convert %7.2f ms %7d KB   ratio %s\n' \
            "--labels, $kind cards, $order order" "$t" "$m" "$bt" "$bm" "$r"
        if [[ -n "$earlier" ]]; then
            read -r et em ebt ebm er < <("$measure" 5 "$work/$kind" /dev/null -- "$earlier" --labels \
                --order=$order --vs "$work/$kind" -- "$conv" --convert)
            printf '%-50s %8.2f ms %7d KB   --convert %7.2f ms %7d KB   ratio %s\n' \
                "  the same, the earlier build" "$et" "$em" "$ebt" "$ebm" "$er"
        fi
        read -r st sm < <("$measure" 5 "$work/$kind-small" /dev/null -- "$conv" --labels --order=$order)
        printf '%-50s %8.2f ms %7d KB   32767 cards %7d KB   ratio %s\n' "  the same, 100 cards" \
            "$st" "$sm" "$m" "$(ratio "$m" "$sm")"
    done
done
