#!/usr/bin/env bash
# What a program costs while it waits in its menu in a window: it runs on a
# private Xvfb server, is left alone for a while, and the processor time it
# used (all its threads, from /proc) is set against the time that passed.
# The floor runs on the same server over the same seconds: a minimal SDL2
# program with a window of the same size, scaled the same way, that draws
# once a second and otherwise waits for events. Each scale is measured RUNS
# times; the figures are the medians. Goal: at most the floor's.
#
#   bench/window_idle.sh [BUILD_DIR | PROGRAM] [SECONDS] [probe]
#   environment: SCALES (default "1 2"), RUNS (default 3)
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
scales=${SCALES:-1 2}
runs=${RUNS:-3}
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
floor=$build/bench/bench_sdl_floor
[ -x "$floor" ] || { echo "bench_sdl_floor is not built in $build" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/window_idle.XXXXXX")
. "$here/../tests/window/xvfb_session.sh"
floor_pid=
stop_floor() {
    if [ -n "$floor_pid" ]; then
        kill "$floor_pid" 2>/dev/null
        wait "$floor_pid" 2>/dev/null
        floor_pid=
    fi
}
finish() {
    stop_floor
    stop_all
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

ticks_per_second=$(getconf CLK_TCK)

# cpu_ns PID: processor time of all the process's threads so far, in ns:
# the scheduler's own count where the kernel keeps it, else the ticks of
# utime + stime (the command name in field 2 may hold blanks, so fields are
# counted after its closing bracket).
cpu_ns() {
    local sum=0 f run rest
    if [ -r "/proc/$1/schedstat" ]; then
        for f in /proc/"$1"/task/*/schedstat; do
            read -r run rest <"$f" 2>/dev/null || continue
            sum=$((sum + run))
        done
        kill -0 "$1" 2>/dev/null || return 1
        echo "$sum"
        return
    fi
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    echo $(((${12} + ${13}) * 1000000000 / ticks_per_second))
}

now() { date +%s.%N; }

# share C0 C1 T0 T1: percent of one core.
share() { awk -v c="$(($2 - $1))" -v t0="$3" -v t1="$4" 'BEGIN { printf "%.3f", 100 * c / 1e9 / (t1 - t0) }'; }
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_xvfb || exit 1
mkdir -p "$work/run"
data=$build/data
for f in "$data"/*.FIG "$data"/*.VGA "$data"/*.DAT; do
    [ -f "$f" ] && cp "$f" "$work/run/"
done

name=${program##*/}
for scale in $scales; do
    program_figures=() floor_figures=() ratios=()
    for ((run = 1; run <= runs; run++)); do
        launch "$work/run" "$program" --mute --scale="$scale" "${args[@]}"
        if ! find_window; then
            echo "no window appeared; the program said:" >&2
            cat "$work/run/stderr" >&2
            exit 1
        fi
        # The record manager greets with its tune: a key stops it, and the
        # menu then waits with its clock running.
        if [ "$name" = cardbase2 ]; then
            sleep 0.5
            DISPLAY="$display" timeout 10 xdotool key space
        fi
        DISPLAY="$display" SDL_AUDIODRIVER=dummy "$floor" $((settle + seconds + 10)) "$scale" &
        floor_pid=$!
        # Past the start-up, and past the second in which a polling wait
        # still rests only briefly.
        sleep "$settle"
        t0=$(now)
        p0=$(cpu_ns "$app_pid") || { echo "the program ended early" >&2; exit 1; }
        f0=$(cpu_ns "$floor_pid") || { echo "the floor ended early" >&2; exit 1; }
        sleep "$seconds"
        p1=$(cpu_ns "$app_pid") || { echo "the program ended early" >&2; exit 1; }
        f1=$(cpu_ns "$floor_pid") || { echo "the floor ended early" >&2; exit 1; }
        t1=$(now)
        kill_app
        stop_floor
        p=$(share "$p0" "$p1" "$t0" "$t1")
        f=$(share "$f0" "$f1" "$t0" "$t1")
        program_figures+=("$p")
        floor_figures+=("$f")
        ratios+=("$(awk -v p="$p" -v f="$f" 'BEGIN { if (f > 0) printf "%.3f", p / f; else print "inf" }')")
        printf '  scale %s, run %d over %.1f s: %s %6.3f %%, floor %6.3f %%\n' "$scale" "$run" \
            "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" "$name" "$p" "$f"
    done
    pm=$(echo "${program_figures[*]}" | median)
    fm=$(echo "${floor_figures[*]}" | median)
    rm_=$(echo "${ratios[*]}" | median)
    printf '%-40s %6.3f %% of one core (median of %d runs of %s s)\n' "$name at --scale=$scale, in a window" \
        "$pm" "$runs" "$seconds"
    printf '%-40s %6.3f %% of one core\n' "  floor: a minimal SDL2 window" "$fm"
    printf '%-40s %s (median of the runs'"'"' ratios %s; goal <= 1.0)\n' "  ratio to the floor" \
        "$(awk -v p="$pm" -v f="$fm" 'BEGIN { if (f > 0) printf "%.2f", p / f; else print "-" }')" "$rm_"
done
