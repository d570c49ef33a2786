#!/usr/bin/env bash
# Adding 1000 cards in one headless run of cardbase2, each card typed and
# stored (and flushed with its entry) before the next blank card comes up,
# against its floor in the same run: a program that appends the same cards
# and entries to an empty pair with a flush after each write. Both start
# from an empty pair every time. Usage: bench/adding.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
floor="$build/bench/bench_floor"
base="$build/cardbase/cardbase2"
cards=1000
runs=9
work="$(mktemp -d "${TMPDIR:-/tmp}/adding-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The first key stops the start-up tune and is used up there. Each card: a
# call sign, a name, the other fields left empty, Ctrl-C to the next card.
{
    printf 'Space Right Enter\n'
    for ((k = 0; k < cards; k++)); do
        printf '"`DL%dABC" Enter "`Op %d" Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Ctrl-C\n' \
            "$k" "$k"
    done
    printf '"`0" Enter wait=50 Esc wait=50 Esc\n'
} >"$work/add.keys"
mkdir -p "$work/run"
cp "$build/data/"*.FIG "$work/run/"
# The cards the program stores, for the floor to append.
(cd "$work/run" && "$base" --headless --keys="$work/add.keys" >/dev/null 2>&1)
[ "$(stat -c %s "$work/run/GENERAL2.DTA")" -eq $((cards * 676)) ] || { echo "the cards were not stored" >&2; exit 1; }
mv "$work/run/GENERAL2.DTA" "$work/cards.DTA"
mv "$work/run/GENERAL2.IDX" "$work/cards.IDX"

# Each run begins on an empty pair: the same removal before both.
read -r t m ft fm r < <("$measure" "$runs" "$work/run" /dev/null -- \
    bash -c 'rm -f GENERAL2.DTA GENERAL2.IDX; exec "$0" --headless --keys="$1"' "$base" "$work/add.keys" \
    --vs "$work/run" -- \
    bash -c 'rm -f GENERAL2.DTA GENERAL2.IDX; exec "$0" --append "$1" "$2" 676 159' "$floor" \
    "$work/cards.DTA" "$work/cards.IDX")
printf '%-46s %8.2f ms %7d KB   floor %8.2f ms %7d KB   ratio %s (goal <= 1.2)\n' \
    "adding $cards cards, each flushed" "$t" "$m" "$ft" "$fm" "$r"
