#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, each beside its baseline.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_screen bench_cups bench_file_list bench_measure bench_floor bench_sdl_floor window_probe window_module cups_module labels_module bench_history cardbase2 cardconv2 cardcheck data_files >/dev/null

echo "== drawing and printing in memory"
"$build/bench/bench_screen" --benchmark_min_time=0.2

echo
echo "== printing a card on a CUPS queue (a cupsd of its own)"
"$build/bench/bench_cups" --benchmark_min_time=0.2

measure="$build/bench/bench_measure"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prepare() {
    rm -rf "$work/run" && mkdir -p "$work/run"
    cp "$build/data/"*.FIG "$work/run/"
}
# median ms and peak KB of the program with a script, against a baseline command
compare() {
    local title="$1" script="$2" base_script="$3" setup="$4"
    prepare; $setup
    read -r t m < <("$measure" 5 "$work/run" /dev/null -- "$build/cardbase/cardbase2" --headless --keys="$script")
    prepare; $setup
    read -r bt bm < <("$measure" 5 "$work/run" /dev/null -- $base_script)
    printf '%-44s %8.2f ms %7d KB   baseline %8.2f ms %7d KB   ratio %.1f\n' "$title" "$t" "$m" "$bt" "$bm" \
        "$(awk -v a="$t" -v b="$bt" 'BEGIN { print a / b }')"
}
none() { :; }

echo
echo "== whole process, headless"
# Each script begins with a Space, which stops the start-up tune at its first
# note and is used up there.
printf 'Space Esc wait=50 Esc\n' > "$work/leave.keys"
compare "start and leave (Esc, Esc) vs true" "$work/leave.keys" "true" none

# 1000 cards through the adding screen, against the same script adding none.
{
    printf 'Space Right Enter\n'
    for i in $(seq 1 1000); do
        printf '"`DL%dABC" Enter "`Operator %d" Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Ctrl-C\n' "$i" "$i"
    done
    printf '"`0" Enter wait=50 Esc wait=50 Esc\n'
} > "$work/add.keys"
printf 'Space Right Enter "`0" Enter wait=50 Esc wait=50 Esc\n' > "$work/add_none.keys"
add_none_cmd="$build/cardbase/cardbase2 --headless --keys=$work/add_none.keys"
compare "adding 1000 cards vs adding none" "$work/add.keys" "$add_none_cmd" none

# Listing 1000 cards, against listing and stopping at the first.
make_cards() { (cd "$work/run" && "$build/cardbase/cardbase2" --headless --keys="$work/add.keys" >/dev/null 2>&1 || true); }
{
    printf 'Space Right Right Enter\n'
    for i in $(seq 1 1000); do printf 'Enter '; done
    printf '\nEnter wait=50 Esc wait=50 Esc\n'
} > "$work/list.keys"
printf 'Space Right Right Enter "0" Enter wait=50 Esc wait=50 Esc\n' > "$work/list_one.keys"
list_one_cmd="$build/cardbase/cardbase2 --headless --keys=$work/list_one.keys"
compare "listing 1000 cards vs stopping at the first" "$work/list.keys" "$list_one_cmd" make_cards

echo
echo "== starting: against a program of the C++ runtime and libpng alone"
"$here/bench/start_up.sh" "$build"

echo
echo "== the converter"
"$here/bench/converter.sh" "$build"

echo
echo "== labels against the text conversion"
"$here/bench/labels.sh" "$build"
echo "== the exchange formats: export and import"
"$here/bench/exchange.sh" "$build"

echo
echo "== the pair checker"
"$here/bench/checker.sh" "$build"

echo
echo "== search and deletion on a full pair"
"$here/bench/search_delete.sh" "$build"

echo
echo "== adding cards, each flushed before the next blank card"
"$here/bench/adding.sh" "$build"

echo
echo "== three programs adding at once: every key arrives"
"$here/bench/adders.sh" "$build"

echo
echo "== keeping deleted and corrected cards in the history"
"$build/bench/bench_history"

echo
echo "== the card files of a folder of 10000 files (target under 10 ms)"
"$build/bench/bench_file_list" --benchmark_min_time=0.2

echo
echo "== window waiting in the main menu, the clock running"
if [ -x "$here/bench/window_idle.sh" ]; then "$here/bench/window_idle.sh" "$build/cardbase/cardbase2" 12; fi

echo
echo "== the start-up tune's timing in a window"
if [ -x "$here/bench/tune_timing.sh" ]; then "$here/bench/tune_timing.sh" "$build"; fi
