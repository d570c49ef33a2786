#!/usr/bin/env bash
# The start-up tune in a window, against its plan: every note is to start
# within 5 ms of its planned time, over the whole tune. The program runs on a
# private Xvfb server with --trace, which notes each tone as it starts, in
# milliseconds of real time. The plan comes from a headless run of the same
# tune, whose waits are exact and where each key poll costs 1 ms: one after
# every note, and one after each of the first three phrases (before notes
# 11, 19 and 29 of the 35). A note's planned time is its headless time less
# the polls before it.
#
#   bench/tune_timing.sh [BUILD_DIR]
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
program=$build/cardbase/cardbase2
[ -x "$program" ] || { echo "no cardbase2 in $build" >&2; exit 2; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tune_timing.XXXXXX")
. "$here/../tests/window/xvfb_session.sh"
finish() {
    stop_all
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

for run in headless window; do
    mkdir -p "$work/$run"
    cp "$build/data/"*.FIG "$work/$run/"
done

# Headless: no key until the tune is over.
printf 'wait=15000 Esc wait=50 Esc\n' >"$work/plan.keys"
(cd "$work/headless" && "$program" --headless --keys="$work/plan.keys" --trace=trace.txt >/dev/null 2>&1)

start_xvfb || exit 1
launch "$work/window" "$program" --trace=trace.txt
if ! find_window; then
    echo "no window appeared; the program said:" >&2
    cat "$work/window/stderr" >&2
    exit 1
fi
sleep 11
kill -TERM "$app_pid"
wait_exit 20

tones() { awk '$2 == "tone" { print $1, $3 }' "$1"; }
paste -d ' ' <(tones "$work/headless/trace.txt") <(tones "$work/window/trace.txt") | awk '
    NF == 4 {
        if ($2 != $4) { wrong++; next }
        planned = $1 - n - (n >= 10) - (n >= 18) - (n >= 28)
        if (n == 0) { p0 = planned; w0 = $3 }
        d = ($3 - w0) - (planned - p0)
        if (d < 0) d = -d
        if (d > worst) { worst = d; at = n }
        if (ENVIRON["TUNE_DEBUG"] != "") printf "note %d: %d ms\n", n + 1, ($3 - w0) - (planned - p0)
        n++
    }
    END {
        printf "notes compared:               %d (%d of another pitch)\n", n, wrong
        printf "latest or earliest start:     %d ms off the plan, at note %d\n", worst, at + 1
        printf "target within 5 ms:           %s\n", (n == 35 && wrong == 0 && worst <= 5) ? "met" : "MISSED"
    }'
