#!/usr/bin/env bash
# The programs without their modules, as on a machine where the package's
# dependencies are missing: copies of the executables in a folder of their
# own, where the loader looks for the modules beside them. Runs that need no
# window and no print server work there; a window or a CUPS printer says in
# one line what is missing and ends with 253.
#
#   modules_test.sh CARDBASE2 CARDCONV2 DATA_DIR
set -u
[ $# -eq 3 ] || { echo "usage: $0 CARDBASE2 CARDCONV2 DATA_DIR" >&2; exit 2; }
cardbase2=$(realpath "$1")
cardconv2=$(realpath "$2")
data_dir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
leave_keys=$(realpath "$here/../packaging/leave.keys")

work=$(mktemp -d "${TMPDIR:-/tmp}/modules_test.XXXXXX")
failures=0
passes=0
trap 'if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "work files kept in $work" >&2; fi' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

# Three layouts: no modules at all, files that are no modules, and each
# module under the other's name (it loads, but lacks the entry point).
for layout in absent broken swapped; do
    mkdir -p "$work/$layout"
    cp "$cardbase2" "$cardconv2" "$work/$layout/"
done
echo "not a module" >"$work/broken/cardbase-window.so"
echo "not a module" >"$work/broken/cardbase-cups.so"
echo "not a module" >"$work/broken/cardbase-labels.so"
modules=$(dirname "$cardbase2")
cp "$modules/cardbase-cups.so" "$work/swapped/cardbase-window.so"
cp "$modules/cardbase-window.so" "$work/swapped/cardbase-cups.so"
cp "$modules/cardbase-cups.so" "$work/swapped/cardbase-labels.so"

# The installed programs themselves name none of the libraries the modules
# bring in.
for program in "$cardbase2" "$cardconv2"; do
    if readelf -d "$program" | grep NEEDED | grep -qiE 'sdl2|cairo|cups|pango'; then
        fail "$(basename "$program") links a library that only its modules should: $(readelf -d "$program" | grep NEEDED | tr -s ' ')"
    else
        pass "$(basename "$program") links neither SDL2 nor cairo nor Pango nor libcups"
    fi
done

# run LAYOUT PROGRAM ARGS...: in a fresh card folder with the delivered
# files (and an empty card file for the converter), no display; sets rc, and out and err to the files of its output.
run() {
    local layout=$1 program=$2
    shift 2
    local dir
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$data_dir"/*.FIG "$data_dir"/*.VGA "$data_dir"/*.DAT "$dir/" 2>/dev/null
    [ "$program" != cardconv2 ] || : >"$dir/GENERAL2.DTA"  # an empty card file to convert
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        timeout 60 "$work/$layout/$program" "$@" >stdout 2>stderr)
    rc=$?
    out=$dir/stdout
    err=$dir/stderr
}

# Runs that must work without the modules: layout, program, arguments.
while read -r layout program args; do
    [ -n "$layout" ] || continue
    # shellcheck disable=SC2086
    run "$layout" "$program" $args
    if [ "$rc" = 0 ]; then
        pass "$layout modules: $program $args ends with 0"
    else
        fail "$layout modules: $program $args ended with $rc: $(head -c 300 "$err")"
    fi
done <<CASES
absent cardbase2 --headless --keys=$leave_keys
absent cardconv2 --convert
absent cardbase2 --help
absent cardconv2 --help
broken cardbase2 --headless --keys=$leave_keys
broken cardconv2 --convert
CASES

# --version, where the programs have it.
if "$cardbase2" --help 2>/dev/null | grep -q -- --version; then
    for program in cardbase2 cardconv2; do
        run absent "$program" --version
        if [ "$rc" = 0 ] && [ -s "$out" ]; then pass "absent modules: $program --version"; else fail "absent modules: $program --version ended with $rc"; fi
    done
else
    echo "skipped: --version (the programs do not have it)"
fi

# Runs that need a module: layout, what the one line must say, program,
# arguments.
while IFS='|' read -r layout says program args; do
    [ -n "$layout" ] || continue
    # shellcheck disable=SC2086
    run "$layout" "$program" $args
    lines=$(grep -c . "$err")
    if [ "$rc" != 253 ]; then
        fail "$layout modules: $program $args ended with $rc, expected 253: $(head -c 300 "$err")"
    elif [ "$lines" != 1 ]; then
        fail "$layout modules: $program $args said $lines lines, expected one: $(cat "$err")"
    elif ! grep -qF -- "$says" "$err"; then
        fail "$layout modules: $program $args does not say \"$says\": $(cat "$err")"
    else
        pass "$layout modules: $program $args: 253, $(cat "$err")"
    fi
done <<CASES
absent|install the package's dependencies; use --headless|cardbase2|
absent|install the package's dependencies; use --headless|cardconv2|
absent|the CUPS module cannot be loaded|cardbase2|--headless --keys=$leave_keys --printer=cups
absent|the CUPS module cannot be loaded|cardbase2|--headless --keys=$leave_keys --printer=cups:office
broken|the window module|cardbase2|
broken|the CUPS module|cardbase2|--headless --keys=$leave_keys --printer=cups
swapped|is not one of this program's; install the package's dependencies|cardbase2|
swapped|is not one of this program's; install the package's dependencies|cardbase2|--headless --keys=$leave_keys --printer=cups
absent|the label module cannot be loaded|cardconv2|--labels
broken|the label module|cardconv2|--labels
swapped|is not one of this program's; install the package's dependencies|cardconv2|--labels
CASES

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
