#!/usr/bin/env bash
# The converter against its baselines: --convert of a full card file (32767
# cards, 22 MB) against writing the same bytes durably in the same folder
# (a work file, fsync, rename over the old name, fsync of the folder), its
# memory against a file of 100 cards, and its start and leave against the
# record manager's. Usage: bench/converter.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
conv="$build/cardconv/cardconv2"
work="$(mktemp -d "${TMPDIR:-/tmp}/cardconv-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One card of edition 2, every field filled to its capacity.
card() {
    local caps=(35 50 35 35 100 100 3 3 3 100 100 100) c
    for c in "${caps[@]}"; do
        printf "\\$(printf '%03o' "$c")"
        head -c "$c" /dev/zero | tr '\0' 'W'
    done
}
make_cards() {  # COUNT FILE
    card > "$2"
    while [ "$(stat -c %s "$2")" -lt $(( $1 * 676 )) ]; do cat "$2" "$2" > "$2.tmp" && mv "$2.tmp" "$2"; done
    truncate -s $(( $1 * 676 )) "$2"
}

mkdir -p "$work/full" "$work/small"
make_cards 32767 "$work/full/GENERAL2.DTA"
make_cards 100 "$work/small/GENERAL2.DTA"
(cd "$work/full" && "$conv" --convert && mv GENERAL2 reference.txt)
printf 'converting %d cards (%d bytes) to %d bytes of text\n' 32767 "$(stat -c %s "$work/full/GENERAL2.DTA")" \
    "$(stat -c %s "$work/full/reference.txt")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# In turn with the floor (A B A B ...), the ratio the median of the pairs'.
read -r t m bt bm r < <("$measure" 7 "$work/full" /dev/null -- "$conv" --convert \
    --vs "$work/full" -- "$build/bench/bench_floor" reference.txt copy.txt)
cmp "$work/full/GENERAL2" "$work/full/reference.txt"
printf '%-44s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' "--convert, 32767 cards vs a durable copy" \
    "$t" "$m" "$bt" "$bm" "$r"
read -r st sm < <("$measure" 5 "$work/small" /dev/null -- "$conv" --convert)
printf '%-44s %8.2f ms %7d KB   32767 cards %7d KB   ratio %s\n' "--convert, memory of 100 cards" \
    "$st" "$sm" "$m" "$(ratio "$m" "$sm")"

printf 'Esc wait=300 Esc\n' > "$work/leave.keys"
# The record manager's first key stops its start-up tune and is used up.
printf 'Space Esc wait=300 Esc\n' > "$work/leave_cardbase.keys"
mkdir -p "$work/start"
cp "$build/data/"*.FIG "$work/start/"
read -r ct cm < <("$measure" 5 "$work/start" /dev/null -- "$conv" --headless --keys="$work/leave.keys")
read -r rt rm < <("$measure" 5 "$work/start" /dev/null -- "$build/cardbase/cardbase2" --headless \
    --keys="$work/leave_cardbase.keys")
printf '%-44s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' "converter start and leave vs record manager" \
    "$ct" "$cm" "$rt" "$rm" "$(ratio "$ct" "$rt")"
