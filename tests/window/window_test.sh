#!/usr/bin/env bash
# The window path as a user meets it: a program runs in an SDL window on a
# private Xvfb server, keys are typed through the X server, and what it saw
# is compared with a headless run of the same keys.
#
#   window_test.sh probe PROBE PNG_DIFF X_CLOSE X_GRAB WAVE_CHECK
#   window_test.sh cardbase2 PROGRAM PNG_DIFF X_CLOSE X_GRAB WAVE_CHECK DATA_DIR
set -u

[ $# -ge 6 ] || { echo "usage: $0 probe|cardbase2 PROGRAM PNG_DIFF X_CLOSE X_GRAB WAVE_CHECK [DATA_DIR]" >&2; exit 2; }
mode=$1
program=$(realpath "$2")
png_diff=$(realpath "$3")
x_close=$(realpath "$4")
x_grab=$(realpath "$5")
wave_check=$(realpath "$6")
data_dir=${7:+$(realpath "$7")}

work=$(mktemp -d "${TMPDIR:-/tmp}/window_test.XXXXXX")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.sh"

failures=0
finish() {
    stop_all
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "work files kept in $work" >&2; fi
}
trap finish EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# check_exit NAME EXPECTED: the exit code of the last wait_exit.
check_exit() {
    if [ "$rc" != "$2" ]; then
        fail "$1: exit code $rc, expected $2"
        sed 's/^/    stderr: /' "$work/$1/stderr" >&2 2>/dev/null
        return 1
    fi
}

# compare_runs NAME: the window run and the headless run saw the same keys
# and ended on the same picture.
compare_runs() {
    local name=$1
    if ! diff -u "$work/$name.headless/stdout" "$work/$name/stdout" >"$work/$name.keys.diff"; then
        fail "$name: the window read other keys than the headless run:"
        cat "$work/$name.keys.diff" >&2
        return
    fi
    if ! "$png_diff" "$work/$name.headless/shot.png" "$work/$name/shot.png"; then
        fail "$name: the window's last picture differs from the headless run's"
        return
    fi
    pass "$name: window and headless runs agree"
}

# run_headless NAME SCRIPT ARGS...: the same program headless with a key script.
run_headless() {
    local name=$1 script=$2
    shift 2
    mkdir -p "$work/$name.headless"
    printf '%s\n' "$script" >"$work/$name.keys"
    (cd "$work/$name.headless" && timeout 60 "$@" --headless --keys="$work/$name.keys" \
        --screenshot=shot.png >stdout 2>stderr)
    rc=$?
}

start_xvfb || exit 1

no_display() {
    local dir=$work/no_display
    mkdir -p "$dir"
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 30 "$program" >stdout 2>stderr)
    rc=$?
    check_exit no_display 253 || return
    if ! grep -q -- "--headless" "$dir/stderr"; then
        fail "no_display: the message does not point to --headless: $(cat "$dir/stderr")"
        return
    fi
    pass "no display: exit 253, $(head -n1 "$dir/stderr")"
}

# close_window NAME ARGS...: the program waits for a key; the window's close
# button ends it with exit code 0 (after the keys in $answer, for a program
# that asks first). With expect_size set, the window must have that size.
close_window() {
    local name=$1
    shift
    launch "$work/$name" "$@"
    if ! find_window; then
        fail "$name: no window appeared"
        return
    fi
    local size
    size=$(window_size)
    if [ -n "${expect_size:-}" ] && [ "$size" != "$expect_size" ]; then
        fail "$name: a window of $size, expected $expect_size"
    fi
    sleep 0.5
    DISPLAY="$display" "$x_close" "$window"
    if [ -n "${answer:-}" ]; then
        sleep 0.7
        type_keys $answer
    fi
    wait_exit 20
    check_exit "$name" 0 && pass "$name: closing the window ends with exit 0${answer:+ after $answer}"
}

# sigterm NAME ARGS...: SIGTERM ends the program at its key wait, exit code 0.
sigterm() {
    local name=$1
    shift
    launch "$work/$name" "$@"
    if ! find_window; then
        fail "$name: no window appeared"
        return
    fi
    sleep 0.5
    kill -TERM "$app_pid"
    wait_exit 20
    check_exit "$name" 0 && pass "$name: SIGTERM ends with exit 0"
}

probe_tests() {
    # Keys the key script can name too: the window run must match the headless
    # one, in the codes read and in the pictures, on the window as in the file.
    local xkeys=(Right Left Home End Prior Next Insert Delete Up Down F1 F3 F10 a shift+a ctrl+c ctrl+p ctrl+q
                 alt+x 1 5 0 Return BackSpace Tab space shift+2 shift+slash)
    local script='shot=card.png
                  Right Left Home End PgUp PgDn Ins Del Up Down F1 F3 F10 "a" "A" Ctrl-C Ctrl-P Ctrl-Q
                  Alt-X "150" Enter Backspace Tab Space "@?" shot=typed.png Esc'
    run_headless keys "$script" "$program"
    if [ "$rc" != 0 ]; then
        fail "keys: headless run ended with $rc: $(cat "$work/keys.headless/stderr")"
        return
    fi
    launch "$work/keys" "$program" --mute --screenshot=shot.png
    if ! find_window; then
        fail "keys: no window appeared"
        return
    fi
    sleep 1
    DISPLAY="$display" "$x_grab" "$window" "$work/keys/card_window.png"
    type_keys "${xkeys[@]}"
    sleep 1
    DISPLAY="$display" "$x_grab" "$window" "$work/keys/typed_window.png"
    type_keys Escape
    wait_exit 30
    check_exit keys 0 || return
    compare_runs keys
    local picture
    for picture in card typed; do
        if "$png_diff" --scaled "$work/keys.headless/$picture.png" "$work/keys/${picture}_window.png"; then
            pass "keys: the window shows the $picture picture, scaled"
        else
            fail "keys: the window does not show the $picture picture"
        fi
    done

    # Keypad and locks, which no key script names: the codes themselves.
    launch "$work/keypad" "$program" --mute
    if find_window; then
        type_keys KP_Home KP_Right KP_Begin Num_Lock KP_Home KP_Right KP_Insert KP_Delete shift+KP_Next \
            Num_Lock Caps_Lock b shift+b Caps_Lock b KP_Enter KP_Subtract KP_Divide Escape
        wait_exit 30
        if check_exit keypad 0; then
            cat >"$work/keypad.expected" <<'KEYS'
key 0 71
key 0 77
key 55 71
key 54 77
key 48 82
key 46 83
key 0 81
key 66 48
key 98 48
key 98 48
key 13 28
key 45 74
key 47 53
key 27 1
KEYS
            if diff -u "$work/keypad.expected" "$work/keypad/stdout" >&2; then
                pass "keypad: Num Lock, Shift and Caps Lock give the BIOS codes"
            else
                fail "keypad: other codes than expected (above)"
            fi
        fi
    else
        fail "keypad: no window appeared"
    fi

    # Hercules: the 720x348 screen stretched to a 4:3 picture. A key held
    # down repeats.
    run_headless hercules 'shot=card.png Esc' "$program" --adapter=hercules
    launch "$work/hercules" "$program" --mute --adapter=hercules
    if find_window; then
        local size
        size=$(window_size)
        case $size in
            720x540 | 1440x1080) pass "hercules: a 4:3 window of $size" ;;
            *) fail "hercules: window of $size, expected a multiple of 720x540" ;;
        esac
        sleep 1
        DISPLAY="$display" "$x_grab" "$window" "$work/hercules/card_window.png"
        if "$png_diff" --stretched "$work/hercules.headless/card.png" "$work/hercules/card_window.png"; then
            pass "hercules: the window shows the screen stretched"
        else
            fail "hercules: the window does not show the screen stretched"
        fi
        DISPLAY="$display" timeout 10 xdotool keydown Right
        sleep 1.5
        DISPLAY="$display" timeout 10 xdotool keyup Right
        sleep 0.3
        type_keys Escape
        wait_exit 30
        if check_exit hercules 0; then
            local repeats
            repeats=$(grep -c '^key 0 77$' "$work/hercules/stdout")
            if [ "$repeats" -ge 3 ]; then
                pass "repeat: a held key came $repeats times"
            else
                fail "repeat: a held key came $repeats times"
            fi
        fi
    else
        fail "hercules: no window appeared"
    fi

    # The host's layout does not matter: keys go by position. On a German
    # layout Y and Z trade places, so the key labelled z there is the US y.
    if DISPLAY="$display" timeout 10 setxkbmap de 2>/dev/null; then
        launch "$work/layout" "$program" --mute
        if find_window; then
            type_keys z y Escape
            wait_exit 30
            if check_exit layout 0; then
                printf 'key 121 21\nkey 122 44\nkey 27 1\n' >"$work/layout.expected"
                if diff -u "$work/layout.expected" "$work/layout/stdout" >&2; then
                    pass "layout: a German host layout still gives the US keys by position"
                else
                    fail "layout: keys followed the host's layout (above)"
                fi
            fi
        else
            fail "layout: no window appeared"
        fi
        DISPLAY="$display" timeout 10 setxkbmap us 2>/dev/null
    else
        echo "skipped: layout (setxkbmap cannot load a German layout)"
    fi

    # The speaker, recorded by SDL's disk audio driver: Enter sounds 880 Hz
    # for 30 ms, which must start and end softly.
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound/audio.raw" launch "$work/sound" "$program"
    if find_window; then
        sleep 0.3
        type_keys Return
        sleep 0.5
        type_keys Escape
        wait_exit 30
        if check_exit sound 0; then
            "$wave_check" "$work/sound/audio.raw" 48000 >"$work/sound/tones"
            if awk '{ ok = $4 > 875 && $4 < 885 && $3 >= 25 && $3 <= 150 && $5 < $7 / 10 && $6 < $7 / 10 && $7 > 0 }
                    END { exit !(NR == 1 && ok) }' "$work/sound/tones"; then
                pass "sound: $(cat "$work/sound/tones") (start ms, length ms, Hz, first, last, peak)"
            else
                fail "sound: expected one soft 880 Hz tone of about 30 ms, heard: $(cat "$work/sound/tones")"
            fi
        fi
    else
        fail "sound: no window appeared"
    fi

    # No sound device: the window runs silent and says so once.
    SDL_AUDIODRIVER=no_such_driver launch "$work/silent" "$program"
    if find_window; then
        sleep 0.3
        type_keys Return Escape
        wait_exit 30
        if check_exit silent 0; then
            if [ "$(grep -c . "$work/silent/stderr")" = 1 ] && grep -q "sound" "$work/silent/stderr"; then
                pass "silent: one line on standard error: $(cat "$work/silent/stderr")"
            else
                fail "silent: expected one line about the sound device, got: $(cat "$work/silent/stderr")"
            fi
        fi
    else
        fail "silent: no window appeared"
    fi

    # --scale=1 gives the screen mode's own size.
    expect_size=640x480 close_window close "$program" --mute --scale=1
    sigterm sigterm "$program" --mute
    no_display
}

# copy_data DIR: the logo and help files the program reads, into DIR.
copy_data() {
    mkdir -p "$1"
    [ -n "$data_dir" ] || return 0
    local f
    for f in "$data_dir"/*; do
        case ${f##*/} in
            *.FIG | *.VGA | *.DAT) cp "$f" "$1/" ;;
        esac
    done
}

cardbase_tests() {
    local clock=--clock=2026-03-14T09:30:00
    # The first Right stops the start-up tune and is used up, in the window
    # as headless; one step right in the menu, Esc to leave, an Esc alone to
    # confirm; then the closing screen and its pause.
    copy_data "$work/menu.headless"
    run_headless menu 'Right Right Esc wait=50 Esc' "$program" "$clock"
    if [ "$rc" != 0 ]; then
        fail "menu: headless run ended with $rc: $(cat "$work/menu.headless/stderr")"
        return
    fi
    copy_data "$work/menu"
    printf 'shot=menu.png\n' >"$work/menu.keys.window"
    launch "$work/menu" "$program" --mute "$clock" --keys="$work/menu.keys.window" --screenshot=shot.png
    if ! find_window; then
        fail "menu: no window appeared"
        return
    fi
    sleep 1
    DISPLAY="$display" "$x_grab" "$window" "$work/menu/menu_window.png"
    type_keys Right Right
    sleep 0.5
    type_keys Escape
    sleep 0.7
    type_keys Escape
    wait_exit 60
    check_exit menu 0 || return
    if "$png_diff" --scaled "$work/menu/menu.png" "$work/menu/menu_window.png"; then
        pass "menu: the window shows the menu, scaled"
    else
        fail "menu: the window does not show the menu"
    fi
    # The clock in the title bar runs in real time in the window.
    if "$png_diff" --except=260,10,387,26 "$work/menu.headless/shot.png" "$work/menu/shot.png"; then
        pass "menu: window and headless runs end on the same picture, but for the clock"
    else
        fail "menu: the window's last picture differs from the headless run's"
    fi

    title_and_icon
    close_asks
    destroyed

    copy_data "$work/close"
    answer=Escape close_window close "$program" --mute
    no_display
}

# The title bar names the card file in use; the icon is there at every size
# the package installs.
title_and_icon() {
    copy_data "$work/title"
    launch "$work/title" "$program" --mute
    if ! find_window; then
        fail "title: no window appeared"
        return
    fi
    sleep 0.5
    local name sizes expected="16x16 24x24 32x32 48x48 64x64 128x128 256x256"
    name=$(DISPLAY="$display" timeout 10 xprop -id "$window" _NET_WM_NAME WM_NAME)
    sizes=$(DISPLAY="$display" timeout 10 xprop -len 100000000 -id "$window" _NET_WM_ICON |
        sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p' | tr '\n' ' ')
    type_keys space Escape
    sleep 0.3
    type_keys Escape
    wait_exit 30
    if [ "$(printf '%s\n' "$name" | grep -c '= "QSL CardBase - GENERAL2.DTA"$')" = 2 ]; then
        pass "title: QSL CardBase - GENERAL2.DTA, in both title properties"
    else
        fail "title: $name"
    fi
    if [ "${sizes% }" = "$expected" ]; then
        pass "icon: $sizes"
    else
        fail "icon: sizes '$sizes', expected '$expected'"
    fi

    # Item 4 to the card file CALLS: the title follows.
    printf '%s\n' 'Space Right Right Right Enter wait=500 "`calls" Enter' >"$work/title_change.keys"
    copy_data "$work/title_change"
    launch "$work/title_change" "$program" --mute --keys="$work/title_change.keys"
    if ! find_window; then
        fail "title_change: no window appeared"
        return
    fi
    sleep 3
    name=$(DISPLAY="$display" timeout 10 xprop -id "$window" _NET_WM_NAME)
    type_keys Escape
    sleep 0.3
    type_keys Escape
    wait_exit 30
    case $name in
        *'"QSL CardBase - CALLS.DTA"') pass "title_change: the title follows the change of card file" ;;
        *) fail "title_change: $name" ;;
    esac
}

# The close button on the blank card with a call sign half typed: the leave
# question over the card; Enter gives the card back as it was and typing goes
# on; closed again, Esc ends the program with the pair as it was.
close_asks() {
    local dir=$work/close_asks
    copy_data "$dir"
    printf '%s\n' 'Space Right Enter wait=2100 "`DL1"' >"$work/close_asks.keys"
    launch "$dir" "$program" --mute --keys="$work/close_asks.keys"
    if ! find_window; then
        fail "close_asks: no window appeared"
        return
    fi
    sleep 3
    local pair_before
    pair_before=$(cd "$dir" && cat GENERAL2.DTA GENERAL2.IDX | sha256sum)
    DISPLAY="$display" "$x_grab" "$window" "$dir/before.png"
    DISPLAY="$display" "$x_close" "$window"
    sleep 0.7
    DISPLAY="$display" "$x_grab" "$window" "$dir/asked.png"
    type_keys Return
    sleep 0.7
    DISPLAY="$display" "$x_grab" "$window" "$dir/back.png"
    type_keys shift+a shift+b
    sleep 0.5
    DISPLAY="$display" "$x_grab" "$window" "$dir/typed.png"
    DISPLAY="$display" "$x_close" "$window"
    sleep 0.7
    type_keys Escape
    wait_exit 30
    check_exit close_asks 0 || return
    if "$png_diff" "$dir/before.png" "$dir/asked.png" >/dev/null 2>&1; then
        fail "close_asks: no question came over the card"
    elif ! "$png_diff" "$dir/before.png" "$dir/back.png"; then
        fail "close_asks: Enter did not give the card back as it was"
    elif "$png_diff" "$dir/back.png" "$dir/typed.png" >/dev/null 2>&1; then
        fail "close_asks: the typing did not go on"
    elif [ "$(cd "$dir" && cat GENERAL2.DTA GENERAL2.IDX | sha256sum)" != "$pair_before" ]; then
        fail "close_asks: the pair changed"
    else
        pass "close_asks: the question over the card, Enter back to it, Esc out with the pair unchanged"
    fi
}

# The window destroyed from outside (not closed) while a call sign is half
# typed: the program ends as on SIGTERM, with exit code 0, the pair as it was
# and nothing of Xlib's on standard error.
destroyed() {
    local dir=$work/destroyed
    copy_data "$dir"
    printf '%s\n' 'Space Right Enter wait=2100 "`DL1"' >"$work/destroyed.keys"
    launch "$dir" "$program" --mute --keys="$work/destroyed.keys"
    if ! find_window; then
        fail "destroyed: no window appeared"
        return
    fi
    sleep 3
    local pair_before
    pair_before=$(cd "$dir" && cat GENERAL2.DTA GENERAL2.IDX | sha256sum)
    DISPLAY="$display" timeout 10 xdotool windowclose "$window"
    wait_exit 20
    check_exit destroyed 0 || return
    if [ -s "$dir/stderr" ]; then
        fail "destroyed: it said: $(cat "$dir/stderr")"
    elif [ "$(cd "$dir" && cat GENERAL2.DTA GENERAL2.IDX | sha256sum)" != "$pair_before" ]; then
        fail "destroyed: the pair changed"
    else
        pass "destroyed: a window destroyed from outside ends with exit 0, nothing said, the pair unchanged"
    fi
}

case $mode in
    probe) probe_tests ;;
    cardbase2) cardbase_tests ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

[ "$failures" -eq 0 ] || exit 1
