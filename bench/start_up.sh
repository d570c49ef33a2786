#!/usr/bin/env bash
# What a start costs, against its floor measured in the same run: a headless
# start and leave of cardbase2 and a --convert of an empty card file against
# a C++ program that loads only the C++ runtime and libpng (time and peak
# memory); a start in a folder of 10000 other files against the same start
# in a folder of its own files alone. Each runs in turn with its floor, 41
# pairs, and the ratio is the median of the pairs' (bench/converter.sh
# has the --convert of a full card file). Usage: bench/start_up.sh BUILD-FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
measure="$build/bench/bench_measure"
floor="$build/bench/bench_floor"
base="$build/cardbase/cardbase2"
conv="$build/cardconv/cardconv2"
runs=41
work="$(mktemp -d "${TMPDIR:-/tmp}/start-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() {  # TITLE MS KB FLOOR-MS FLOOR-KB RATIO GOAL
    printf '%-46s %8.2f ms %7d KB   floor %8.2f ms %7d KB   ratio %s (goal <= %s)\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7"
}

# The first key stops the start-up tune and is used up there.
printf 'Space wait=100 Esc wait=50 Esc\n' >"$work/leave.keys"
mkdir -p "$work/start" "$work/empty" "$work/crowd"
cp "$build/data/"*.FIG "$work/start/"
: >"$work/empty/GENERAL2.DTA"
# The card pair, made by a first run, so that every counted run finds it.
(cd "$work/start" && "$base" --headless --keys="$work/leave.keys" >/dev/null 2>&1 || true)

# Each against its floor, run in turn with it (A B A B ...): the ratio is the
# median of the pairs', so that a drift of the machine's speed falls on both.
read -r t m ft fm r < <("$measure" "$runs" "$work/start" /dev/null -- "$base" --headless --keys="$work/leave.keys" \
    --vs "$work/start" -- "$floor")
row "start and leave, headless" "$t" "$m" "$ft" "$fm" "$r" 1.5
printf '%-46s %s (goal <= 2)\n' "  its peak memory against the floor's" "$(ratio "$m" "$fm")"
read -r t m ft fm r < <("$measure" "$runs" "$work/empty" /dev/null -- "$conv" --convert --vs "$work/start" -- "$floor")
row "--convert of an empty card file" "$t" "$m" "$ft" "$fm" "$r" 1.5
# Most of that is the durable replace itself: a work file, a rename over the
# text file and a flush of the folder. The floor doing just that, on the same
# empty text:
: >"$work/empty/empty.txt"
read -r t m ft fm r < <("$measure" "$runs" "$work/empty" /dev/null -- "$conv" --convert \
    --vs "$work/empty" -- "$floor" empty.txt copy.txt)
row "  the same against a durable replace" "$t" "$m" "$ft" "$fm" "$r" 1.0

# The same folder with 10000 other files beside the card files.
cp "$work/start/"* "$work/crowd/"
(cd "$work/crowd" && seq -f 'other%05g.txt' 1 10000 | xargs touch)
read -r ct _ et _ r < <("$measure" "$runs" "$work/crowd" /dev/null -- "$base" --headless --keys="$work/leave.keys" \
    --vs "$work/start" -- "$base" --headless --keys="$work/leave.keys")
printf '%-46s %8.2f ms   without them %8.2f ms   ratio %s (goal <= 1.1)\n' "start and leave among 10000 other files" \
    "$ct" "$et" "$r"

# A search there (start, a search that finds nothing, leave), against the
# same run in the folder of its own files alone: the search's write probe
# must not cost a look through the folder.
printf 'Space Enter "`QQ9Z" Enter Enter "`0" Enter wait=50 Esc wait=50 Esc\n' >"$work/search.keys"
read -r ct _ et _ r < <("$measure" "$runs" "$work/crowd" /dev/null -- "$base" --headless --keys="$work/search.keys" \
    --vs "$work/start" -- "$base" --headless --keys="$work/search.keys")
printf '%-46s %8.2f ms   without them %8.2f ms   ratio %s (goal <= 1.1)\n' "a search among 10000 other files" \
    "$ct" "$et" "$r"
