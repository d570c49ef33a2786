#!/usr/bin/env bash
# Search and deletion on a full pair (32767 cards), each as a whole headless
# process minus the same process without the work, beside its baseline:
# grep -c -F of the key over the index, cp and sync of both files.
# Usage: search_delete.sh BUILD-DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
prog="$build/cardbase/cardbase2"
work="$(mktemp -d "${TMPDIR:-/tmp}/cardbase-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
runs=5

# One card of edition 2 (676 bytes) with its entry (its first 159), repeated.
card="$work/card"
{
    printf '\x06DL1ABC'; head -c 29 /dev/zero
    printf '\x04Anna'; head -c 46 /dev/zero
    printf '\x03\x32\x30m'; head -c 32 /dev/zero
    printf '\x07Germany'; head -c 28 /dev/zero
    head -c 517 /dev/zero
} > "$card"
repeat() {  # FILE UNITS OUT: the first unit of FILE, UNITS times
    local unit="$1" count="$2" out="$3"
    cp "$unit" "$out"
    while [ "$(stat -c %s "$out")" -lt "$(($(stat -c %s "$unit") * count))" ]; do cat "$out" "$out" > "$out.2"; mv "$out.2" "$out"; done
    truncate -s $(($(stat -c %s "$unit") * count)) "$out"
}
head -c 159 "$card" > "$work/entry"
repeat "$card" 32767 "$work/full.DTA"
repeat "$work/entry" 32767 "$work/full.IDX"

fresh() {
    rm -rf "$work/run" && mkdir -p "$work/run"
    cp "$build/data/"*.FIG "$work/run/"
    cp "$work/full.DTA" "$work/run/GENERAL2.DTA"
    cp "$work/full.IDX" "$work/run/GENERAL2.IDX"
    sync
}
time_of() {  # SCRIPT: median ms and peak KB of the program with it
    "$measure" "$runs" "$work/run" /dev/null -- "$prog" --headless --keys="$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }

printf 'Esc wait=50 Esc\n' > "$work/leave.keys"
printf 'Enter "`QQ9Z" Enter Enter "`0" Enter wait=50 Esc wait=50 Esc\n' > "$work/scan.keys"
fresh
read -r leave_ms leave_kb < <(time_of "$work/leave.keys")
read -r scan_ms scan_kb < <(time_of "$work/scan.keys")
read -r grep_ms grep_kb < <("$measure" "$runs" "$work/run" /dev/null -- grep -c -F QQ9Z GENERAL2.IDX)
scan_only="$(minus "$scan_ms" "$leave_ms")"
printf '%-52s %8s ms (process %s ms, %s KB; leaving at once %s ms, %s KB)\n' \
    "scan of 32767 entries matching nothing" "$scan_only" "$scan_ms" "$scan_kb" "$leave_ms" "$leave_kb"
printf '%-52s %8s ms   ratio %s (target at most 1)\n' "  baseline grep -c -F over the index" "$grep_ms" \
    "$(ratio "$scan_only" "$grep_ms")"

# Deleting the first card of the full pair, against Esc at the question.
printf 'Enter "`DL1ABC" Enter Ctrl-Q Ctrl-C "0" Enter "`0" Enter wait=50 Esc wait=50 Esc\n' > "$work/delete.keys"
printf 'Enter "`DL1ABC" Enter Ctrl-Q Esc "0" Enter "`0" Enter wait=50 Esc wait=50 Esc\n' > "$work/keep.keys"
fresh
read -r keep_ms keep_kb < <(time_of "$work/keep.keys")
fresh
read -r delete_ms delete_kb < <(time_of "$work/delete.keys")
printf 'cp GENERAL2.DTA c.DTA && cp GENERAL2.IDX c.IDX && sync c.DTA c.IDX\n' > "$work/copy.sh"
fresh
read -r copy_ms copy_kb < <("$measure" "$runs" "$work/run" /dev/null -- bash "$work/copy.sh")
read -r bash_ms bash_kb < <("$measure" "$runs" "$work/run" /dev/null -- bash -c true)
delete_only="$(minus "$delete_ms" "$keep_ms")"
copy_only="$(minus "$copy_ms" "$bash_ms")"
printf '%-52s %8s ms (process %s ms, %s KB; Esc instead %s ms)\n' "compacting a full pair (22 MB)" "$delete_only" \
    "$delete_ms" "$delete_kb" "$keep_ms"
printf '%-52s %8s ms   ratio %s (target at most 1.3)\n' "  baseline cp of both files and sync" "$copy_only" \
    "$(ratio "$delete_only" "$copy_only")"
