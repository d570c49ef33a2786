#!/usr/bin/env bash
# What a program costs while it waits in its menu in a window: it runs on a
# private Xvfb server, is left alone for a while, and the processor time it
# used (utime + stime from /proc/PID/stat) is set against the time that
# passed. The floor, measured the same way on the same server right after:
# a minimal SDL2 program with a window of the same size that draws once a
# second and otherwise waits for events. Goal: at most the floor's.
#
#   bench/window_idle.sh [BUILD_DIR | PROGRAM] [SECONDS] [probe]
#
# Runs the PROGRAM given, or cardbase2 of BUILD_DIR when it is built, else
# (or when asked with "probe") the window probe of the tests, polling for
# keys as a screen with a clock does. cardbase2 is measured in its main
# menu, after a key stopped the start-up tune, with the clock running.
# Measure a build without sanitizers for figures that mean something.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
seconds=${2:-12}
settle=2

args=()
if [ -f "$build" ] && [ -x "$build" ]; then
    program=$build
    build=$(dirname "$(dirname "$program")")
elif [ "${3:-}" != probe ] && [ -x "$build/cardbase/cardbase2" ]; then
    program=$build/cardbase/cardbase2
elif [ -x "$build/tests/window/window_probe" ]; then
    program=$build/tests/window/window_probe
    args=(poll)
else
    echo "neither cardbase2 nor window_probe in $build" >&2
    exit 2
fi
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/window_idle.XXXXXX")
. "$here/../tests/window/xvfb_session.sh"
baseline_pid=
finish() {
    [ -n "$baseline_pid" ] && kill "$baseline_pid" 2>/dev/null && wait "$baseline_pid" 2>/dev/null
    stop_all
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

ticks_per_second=$(getconf CLK_TCK)

# cpu_ticks PID: utime + stime of the process so far. The command name in
# field 2 may hold blanks, so fields are counted after its closing bracket.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    echo $((${12} + ${13}))
}

now() { date +%s.%N; }

# measure PID: prints the share of one core, in percent, used by PID over
# $seconds seconds from now.
measure() {
    local t0 c0 t1 c1
    t0=$(now)
    c0=$(cpu_ticks "$1") || return 1
    sleep "$seconds"
    t1=$(now)
    c1=$(cpu_ticks "$1") || return 1
    awk -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" \
        'BEGIN { printf "%.2f %.2f\n", 100 * c / hz / (t1 - t0), t1 - t0 }'
}

start_xvfb || exit 1
mkdir -p "$work/run"
data=$build/data
for f in "$data"/*.FIG "$data"/*.VGA "$data"/*.DAT; do
    [ -f "$f" ] && cp "$f" "$work/run/"
done

floor=$build/bench/bench_sdl_floor
[ -x "$floor" ] || { echo "bench_sdl_floor is not built in $build" >&2; exit 2; }
launch "$work/run" "$program" --mute --scale=1 "${args[@]}"
if ! find_window; then
    echo "no window appeared; the program said:" >&2
    cat "$work/run/stderr" >&2
    exit 1
fi
# The record manager greets with its tune: a key stops it, and the menu
# then waits with its clock running.
if [ "$program" = "$build/cardbase/cardbase2" ] || [ "${program##*/}" = cardbase2 ]; then
    sleep 0.5
    DISPLAY="$display" timeout 10 xdotool key space
fi
# Past the start-up, and past the second in which a polling wait still
# rests only briefly.
sleep "$settle"
read -r program_pct elapsed < <(measure "$app_pid") || { echo "the program ended early" >&2; exit 1; }

DISPLAY="$display" SDL_AUDIODRIVER=dummy "$floor" $((settle + seconds + 5)) &
baseline_pid=$!
sleep "$settle"
read -r baseline_pct baseline_elapsed < <(measure "$baseline_pid") || { echo "the floor ended early" >&2; exit 1; }
kill "$baseline_pid" 2>/dev/null
wait "$baseline_pid" 2>/dev/null
baseline_pid=

name=${program##*/}
printf '%-34s %6.2f %% of one core over %.1f s\n' "$name, waiting in a window" "$program_pct" "$elapsed"
printf '%-34s %6.2f %% of one core over %.1f s\n' "floor: a minimal SDL2 window" "$baseline_pct" "$baseline_elapsed"
awk -v p="$program_pct" -v b="$baseline_pct" 'BEGIN {
    if (b > 0) printf "ratio to the floor:                %.2f (goal <= 1.0)\n", p / b
    else printf "ratio to the floor:                - (the floor used no measurable time)\n"
}'
