#!/usr/bin/env bash
# The pair checker against cat: cardcheck of a full pair (32767 cards,
# 22 MB with its index) beside cat of both files to /dev/null, in the same
# folder and run, and the same for edition 1. Usage: bench/checker.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
check="$build/tools/cardcheck/cardcheck"
work="$(mktemp -d "${TMPDIR:-/tmp}/cardcheck-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One card, every field filled to its capacity; its entry is its first bytes.
card() {  # CAPACITY...
    local c
    for c in "$@"; do
        printf "\\$(printf '%03o' "$c")"
        head -c "$c" /dev/zero | tr '\0' 'W'
    done
}
grow() {  # SIZE FILE
    while [ "$(stat -c %s "$2")" -lt "$1" ]; do cat "$2" "$2" > "$2.tmp" && mv "$2.tmp" "$2"; done
    truncate -s "$1" "$2"
}
pair() {  # FOLDER RECORD ENTRY CAPACITY...
    local dir="$1" r="$2" e="$3"
    shift 3
    mkdir -p "$dir"
    card "$@" > "$dir/CARDS.DTA"
    head -c "$e" "$dir/CARDS.DTA" > "$dir/CARDS.IDX"
    grow $(( 32767 * r )) "$dir/CARDS.DTA"
    grow $(( 32767 * e )) "$dir/CARDS.IDX"
}
pair "$work/two" 676 159 35 50 35 35 100 100 3 3 3 100 100 100
pair "$work/one" 1284 173 35 35 100 100 100 100 100 100 100 100 100 100 100 100

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for ed in two one; do
    dir="$work/$ed"
    "$check" CARDS >/dev/null 2>&1 || true
    (cd "$dir" && "$check" CARDS | tail -1)
    read -r t m < <("$measure" 15 "$dir" /dev/null -- "$check" CARDS)
    read -r bt bm < <("$measure" 15 "$dir" /dev/null -- sh -c 'cat CARDS.DTA CARDS.IDX > /dev/null')
    printf '%-44s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s\n' \
        "cardcheck, 32767 cards ($(( $(stat -c %s "$dir/CARDS.DTA") + $(stat -c %s "$dir/CARDS.IDX") )) bytes) vs cat" \
        "$t" "$m" "$bt" "$bm" "$(ratio "$t" "$bt")"
done

# The listing of a full history (32767 kept cards of edition 2) against cat
# of the file, each a whole process with its output to /dev/null, run in
# turn: a typical call sign, and one of the field's whole 35 letters. The
# card manager keeps one deleted card; its entry is repeated.
base="$build/cardbase/cardbase2"
history_of() {  # CALL
    local his="$work/history-$1" call="$1"
    mkdir -p "$his"
    cp "$build/data/"*.FIG "$his/"
    {
        printf "\\$(printf '%03o' "${#call}")%s" "$call"
        head -c $(( 35 - ${#call} )) /dev/zero
        card 50 35 35 100 100 3 3 3 100 100 100
    } > "$his/GENERAL2.DTA"
    head -c 159 "$his/GENERAL2.DTA" > "$his/GENERAL2.IDX"
    printf 'Space Enter "`%s" Enter Ctrl-Q Ctrl-C "0" Enter "`0" Enter wait=50 Esc wait=50 Esc\n' "$call" \
        > "$his/delete.keys"
    (cd "$his" && "$base" --headless --keys=delete.keys >/dev/null 2>&1) || true
    tail -c 692 "$his/GENERAL2.HIS" > "$his/entry"
    grow $(( 32767 * 692 )) "$his/entry"
    { head -c 32 "$his/GENERAL2.HIS"; cat "$his/entry"; } > "$his/full.HIS"
    mv "$his/full.HIS" "$his/GENERAL2.HIS"
    (cd "$his" && "$check" --history GENERAL2 | tail -1)
    read -r t m bt bm r < <("$measure" 21 "$his" /dev/null -- "$check" --history GENERAL2 \
        --vs "$his" -- cat GENERAL2.HIS)
    printf '%-44s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %s (goal <= 2)\n' \
        "cardcheck --history, ${#call}-letter calls, vs cat" "$t" "$m" "$bt" "$bm" "$r"
}
history_of DL1ABC
history_of "$(head -c 35 /dev/zero | tr '\0' W)"
