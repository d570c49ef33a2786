#!/usr/bin/env bash
# What a start costs, against its floor measured in the same run: a headless
# start and leave of cardbase2 and a --convert of an empty card file against
# a C++ program that loads only the C++ runtime and libpng (time and peak
# memory); a start in a folder of 10000 other files against the same start
# in a folder of its own files alone. Medians of 21 runs (bench/converter.sh
# has the --convert of a full card file). Usage: bench/start_up.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
floor="$build/bench/bench_floor"
base="$build/cardbase/cardbase2"
conv="$build/cardconv/cardconv2"
runs=21
work="$(mktemp -d "${TMPDIR:-/tmp}/start-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() {  # TITLE MS KB BASE-MS BASE-KB GOAL
    printf '%-46s %8.2f ms %7d KB   floor %8.2f ms %7d KB   ratio %s (goal <= %s)\n' "$1" "$2" "$3" "$4" "$5" \
        "$(ratio "$2" "$4")" "$6"
}

# The first key stops the start-up tune and is used up there.
printf 'Space wait=100 Esc wait=50 Esc\n' >"$work/leave.keys"
mkdir -p "$work/start" "$work/empty" "$work/crowd"
cp "$build/data/"*.FIG "$work/start/"
: >"$work/empty/GENERAL2.DTA"
# The card pair, made by a first run, so that every counted run finds it.
(cd "$work/start" && "$base" --headless --keys="$work/leave.keys" >/dev/null 2>&1 || true)

# The floor, before and after, as the machine's speed drifts.
read -r ft fm < <("$measure" "$runs" "$work/start" /dev/null -- "$floor")
read -r t m < <("$measure" "$runs" "$work/start" /dev/null -- "$base" --headless --keys="$work/leave.keys")
read -r ft2 fm2 < <("$measure" "$runs" "$work/start" /dev/null -- "$floor")
ft=$(awk -v a="$ft" -v b="$ft2" 'BEGIN { print (a + b) / 2 }')
fm=$((fm > fm2 ? fm : fm2))
row "start and leave, headless" "$t" "$m" "$ft" "$fm" 1.5
printf '%-46s %s (goal <= 2)\n' "  its peak memory against the floor's" "$(ratio "$m" "$fm")"
read -r t m < <("$measure" "$runs" "$work/empty" /dev/null -- "$conv" --convert)
row "--convert of an empty card file" "$t" "$m" "$ft" "$fm" 1.5

# The same folder with 10000 other files beside the card files.
cp "$work/start/"* "$work/crowd/"
(cd "$work/crowd" && seq -f 'other%05g.txt' 1 10000 | xargs touch)
read -r et _ < <("$measure" "$runs" "$work/start" /dev/null -- "$base" --headless --keys="$work/leave.keys")
read -r ct _ < <("$measure" "$runs" "$work/crowd" /dev/null -- "$base" --headless --keys="$work/leave.keys")
printf '%-46s %8.2f ms   without them %8.2f ms   ratio %s (goal <= 1.1)\n' "start and leave among 10000 other files" \
    "$ct" "$et" "$(ratio "$ct" "$et")"
