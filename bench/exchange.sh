#!/usr/bin/env bash
# The converter's exchange formats against their floors, in the same run:
# the export of 32767 cards to ADI, ADX and CSV against a durable copy of
# the card file (a work file, fsync, rename, fsync of the folder), and the
# import of 32767 ADI records into an empty pair against the export of the
# same cards to ADI, and against a durable copy of the two files it makes.
# Usage: bench/exchange.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
conv="$build/cardconv/cardconv2"
work="$(mktemp -d "${TMPDIR:-/tmp}/exchange-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 32767 cards of edition 2 as a logbook holds them: each its own call sign,
# a band, reports and power, a name, a QTH and remarks; one card in eight
# with Thai letters in its name and QTH.
python3 - "$work/GENERAL2.DTA" "$work/GENERAL2.IDX" <<'PY'
import sys
caps = [35, 50, 35, 35, 100, 100, 3, 3, 3, 100, 100, 100]
bands = [b"160m", b"80m", b"40m", b"20 M", b"15m", b"10m", b"2m", b"70cm"]
cards = bytearray()
index = bytearray()
for k in range(32767):
    thai = k % 8 == 0
    texts = [b"K%dXY" % k, b"\xbd\xa9\xc0\xb7\xcf\xe1" if thai else b"Operator %d" % k, bands[k % 8],
             b"Germany", b"\xd0\xa8\xda\xc0\xa5\xd3\xbf" if thai else b"Berlin, Mitte", b"IC-7300, dipole",
             b"599", b"579", b"100", b"tnx QSO, 73 de station %d" % k, b"via bureau", b""]
    card = bytearray()
    for cap, t in zip(caps, texts):
        card += bytes([len(t)]) + t + bytes(cap - len(t))
    cards += card
    index += card[:159]
open(sys.argv[1], "wb").write(cards)
open(sys.argv[2], "wb").write(index)
PY
printf 'exporting and importing %d cards (%d bytes)\n' 32767 "$(stat -c %s "$work/GENERAL2.DTA")"

for f in adi adx csv; do
    read -r t m bt bm r < <("$measure" 7 "$work" /dev/null -- "$conv" --convert --format="$f" \
        --vs "$work" -- "$build/bench/bench_floor" GENERAL2.DTA copy.dta)
    printf '%-46s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' \
        "--format=$f, 32767 cards vs a durable copy" "$t" "$m" "$bt" "$bm" "$r"
done
printf '%-46s %d bytes\n' "the ADI file" "$(stat -c %s "$work/GENERAL2.ADI")"

# Each import into an empty pair, each export anew: both through the same
# shell, which removes what the run before left.
cp "$work/GENERAL2.ADI" "$work/cards.adi"
read -r t m bt bm r < <("$measure" 7 "$work" /dev/null -- sh -c "rm -f IMP.DTA IMP.IDX; exec $conv --import=cards.adi --into=imp" \
    --vs "$work" -- sh -c "rm -f GENERAL2.ADI; exec $conv --convert --format=adi")
[ "$(stat -c %s "$work/IMP.DTA")" -eq $((32767 * 676)) ] || { echo "the import did not store every card" >&2; exit 1; }
printf '%-46s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' \
    "--import of 32767 ADI records vs their export" "$t" "$m" "$bt" "$bm" "$r"
# The least the import's own writing costs: the pair it makes, both files
# written durably as a copy, the way the export's floor above writes one.
cp "$work/IMP.DTA" "$work/made.dta"
cp "$work/IMP.IDX" "$work/made.idx"
read -r t m bt bm r < <("$measure" 7 "$work" /dev/null -- sh -c "rm -f IMP.DTA IMP.IDX; exec $conv --import=cards.adi --into=imp" \
    --vs "$work" -- sh -c "$build/bench/bench_floor made.dta copy.dta && exec $build/bench/bench_floor made.idx copy.idx")
printf '%-46s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' \
    "--import vs a durable copy of the pair made" "$t" "$m" "$bt" "$bm" "$r"
(cd "$work" && rm -f IMP.DTA IMP.IDX && "$conv" --import=cards.adi --into=imp 2>/dev/null | sed 's/^/  /')
