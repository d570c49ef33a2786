# Shell helpers for running a program in a window on a private Xvfb server.
# Sourced by the window test and the idle benchmark. Needs $work (a scratch
# folder) set by the caller. Everything here gives up after a bounded time.

xvfb_pid=
watchdog_pid=
app_pid=
display=

# Starts Xvfb on a display number it picks itself (-displayfd), so runs in
# parallel never collide.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/xvfb.display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        display=$(head -n1 "$work/xvfb.display" 2>/dev/null)
        [ -n "$display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    display=":$display"
    # Should this shell be killed outright (a test timeout), the server must
    # not outlive it; the programs on it end with their display.
    local owner=$$ server=$xvfb_pid
    (
        trap '' INT TERM
        while kill -0 "$owner" 2>/dev/null; do sleep 1; done
        kill "$server" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    watchdog_pid=$!
}

stop_all() {
    kill_app
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        local i
        for ((i = 0; i < 50; i++)); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
    if [ -n "$watchdog_pid" ]; then
        kill -KILL "$watchdog_pid" 2>/dev/null
        wait "$watchdog_pid" 2>/dev/null
        watchdog_pid=
    fi
}

# launch DIR PROGRAM ARGS...: starts PROGRAM on the Xvfb display in DIR, with
# its output in DIR/stdout and DIR/stderr; its process id in $app_pid.
launch() {
    local dir=$1
    shift
    mkdir -p "$dir"
    # Leak checks are off in the window: the X and D-Bus libraries that SDL
    # loads keep memory to the end, and some are unloaded before the check.
    (cd "$dir" && exec env DISPLAY="$display" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$@" >stdout 2>stderr) &
    app_pid=$!
}

# wait_exit SECONDS: waits for the launched program to end; its exit code in
# $rc. A program still running after SECONDS is killed and rc is "hung".
wait_exit() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=
        rc=hung
        return
    fi
    wait "$app_pid"
    rc=$?
    app_pid=
}

# kill_app: ends the launched program at once.
kill_app() {
    [ -n "$app_pid" ] || return 0
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
}

# find_window: the launched program's window id in $window, once it is mapped
# and has the keyboard focus. Fails, and ends the program, when none comes.
find_window() {
    window=$(DISPLAY="$display" timeout 15 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        kill_app
        return 1
    fi
    # A window just mapped may not take the focus yet: ask until it has it.
    local i
    for ((i = 0; i < 50; i++)); do
        DISPLAY="$display" timeout 5 xdotool windowfocus "$window" >/dev/null 2>&1
        [ "$(DISPLAY="$display" timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        sleep 0.1
    done
    kill_app
    return 1
}

# window_size: the client area of $window as WIDTHxHEIGHT.
window_size() {
    DISPLAY="$display" timeout 10 xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }'
}

# type_keys KEY...: presses keys through the X server (XTEST), as a user would.
type_keys() {
    DISPLAY="$display" timeout 30 xdotool key --delay 40 "$@"
}
