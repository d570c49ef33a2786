#!/usr/bin/env bash
# The installed commands, as a user meets them: each case starts from a fresh
# HOME and runs the commands of an installed tree.
#   launcher_test.sh PREFIX SOURCE_DIR CASE
# PREFIX is where the tree was installed (PREFIX/bin/cardbase2 ...).
set -euo pipefail
prefix=$1
source_dir=$2
case_name=$3
add_keys=$source_dir/examples/add_one_card.keys
leave_keys=$source_dir/tests/packaging/leave.keys

work=$(mktemp -d)
logs=$(mktemp -d)
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work" "$logs"' EXIT
export HOME=$work/home
unset XDG_DATA_HOME
mkdir -p "$HOME" "$work/cwd"
cd "$work/cwd"
folder=$HOME/.local/share/cardbase

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
expect_file() { [ -f "$1" ] || fail "$1 is missing"; }
expect_same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
holds() { grep -q -e "$2" "$1" || fail "$1 does not hold $2"; }
run() {  # run PROGRAM ARGS...: keeps status, output and errors
    local program=$1
    shift
    set +e
    "$prefix/bin/$program" "$@" >"$logs/out" 2>"$logs/err"
    status=$?
    set -e
}
# The installed tree where the user of $runner can run it: the build tree
# may lie in a folder only root may enter (under /root, a mktemp folder).
reachable_prefix() {
    "${runner[@]}" test -x "$prefix/bin/cardbase2" && return 0
    cp -a "$prefix" "$work/prefix" && chmod -R a+rX "$work/prefix" && prefix=$work/prefix
    "${runner[@]}" test -x "$prefix/bin/cardbase2" || exit 77
}
listing() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }

case $case_name in
fresh_home)
    # The first start makes the card folder with the delivered files and keeps
    # the card there; names on the command line are meant from where one stands.
    cp "$add_keys" "$work/add.keys"
    run cardbase2 --headless --keys=../add.keys --screenshot=end.png
    [ "$status" = 0 ] || fail "cardbase2 ended with $status: $(cat "$logs/err")"
    for delivered in "$prefix/share/cardbase/"*; do expect_same "$folder/$(basename "$delivered")" "$delivered"; done
    holds "$folder/GENERAL2.DTA" DL1ABC
    holds "$folder/GENERAL2.IDX" DL1ABC
    expect_file end.png
    [ ! -e GENERAL2.DTA ] || fail "the card file was made in the current folder"
    cp "$folder/GENERAL2.DTA" "$work/before.DTA"
    run cardbase2 --headless --keys="$leave_keys"
    [ "$status" = 0 ] || fail "the second run ended with $status"
    expect_same "$folder/GENERAL2.DTA" "$work/before.DTA"
    run cardconv2 --convert
    [ "$status" = 0 ] || fail "cardconv2 --convert ended with $status: $(cat "$logs/err")"
    holds "$folder/GENERAL2" DL1ABC
    # The checker works in the card folder too, from wherever one stands.
    run cardcheck GENERAL2
    [ "$status" = 0 ] || fail "cardcheck GENERAL2 ended with $status: $(cat "$logs/out" "$logs/err")"
    holds "$logs/out" "GENERAL2: the pair is sound"
    # A pair it cannot find is looked for in the card folder, and it says so.
    cp "$folder/GENERAL2.DTA" OTHER.DTA
    run cardcheck OTHER
    [ "$status" = 2 ] || fail "cardcheck OTHER ended with $status"
    holds "$logs/err" "OTHER.DTA: no such card file in $folder\$"
    rm OTHER.DTA
    cp "$folder/GENERAL2.DTA" GENERAL2.DTA
    cp "$folder/GENERAL2.IDX" GENERAL2.IDX
    run cardcheck --here GENERAL2
    [ "$status" = 0 ] || fail "cardcheck --here GENERAL2 ended with $status: $(cat "$logs/err")"
    rm GENERAL2.DTA GENERAL2.IDX
    ;;
xdg_data_home)
    export XDG_DATA_HOME=$work/data
    run cardbase2 --headless --keys="$leave_keys"
    [ "$status" = 0 ] || fail "ended with $status"
    expect_file "$XDG_DATA_HOME/cardbase/GENERAL2.DTA"
    [ ! -e "$folder" ] || fail "an absolute XDG_DATA_HOME was not taken"
    # A relative one is not meant to be used: the folder in HOME is taken.
    export XDG_DATA_HOME=data
    run cardbase1 --headless --keys="$leave_keys"
    expect_file "$folder/GENERAL1.DTA"
    [ ! -e data ] || fail "a relative XDG_DATA_HOME was used"
    ;;
delivered_files)
    # A copy the user changed stays; one left as delivered follows the package;
    # one under another case stands for the file; a deleted one comes back.
    run cardbase2 --headless --keys="$leave_keys"
    [ "$status" = 0 ] || fail "ended with $status"
    logo2=$prefix/share/cardbase/LOGO2.FIG
    record=$folder/.cardbase-delivered
    holds "$record" "$(sha256sum <"$logo2" | cut -d ' ' -f 1)  LOGO2.FIG"
    # As if an older package had delivered a LOGO2.FIG the user never touched.
    printf 'older logo' >"$folder/LOGO2.FIG"
    sed -i "s/^[0-9a-f]*  LOGO2.FIG\$/$(printf 'older logo' | sha256sum | cut -d ' ' -f 1)  LOGO2.FIG/" "$record"
    # The user's own LOGO1.FIG, and a help file of theirs under another case.
    printf 'my own logo' >"$folder/LOGO1.FIG"
    run cardbase2 --headless --keys="$leave_keys"
    expect_same "$folder/LOGO2.FIG" "$logo2"
    [ "$(cat "$folder/LOGO1.FIG")" = "my own logo" ] || fail "the user's LOGO1.FIG was replaced"
    run cardbase2 --headless --keys="$leave_keys"
    [ "$(cat "$folder/LOGO1.FIG")" = "my own logo" ] || fail "the user's LOGO1.FIG was replaced later"
    rm "$folder/LOGO1.FIG"
    printf 'mine, in small letters' >"$folder/logo1.fig"
    rm "$folder/LOGO2.FIG"
    run cardbase2 --headless --keys="$leave_keys"
    [ ! -e "$folder/LOGO1.FIG" ] || fail "LOGO1.FIG was put beside the user's logo1.fig"
    expect_same "$folder/LOGO2.FIG" "$logo2"
    [ -z "$(find "$folder" -name '*.new')" ] || fail "a work copy was left behind"
    # A run that delivers nothing writes nothing.
    before=$(listing "$folder" | grep -v -e DUMMY.FIL -e GENERAL2 -e LPT1.PRN)
    run cardbase2 --headless --keys="$leave_keys"
    [ "$(listing "$folder" | grep -v -e DUMMY.FIL -e GENERAL2 -e LPT1.PRN)" = "$before" ] ||
        fail "a run that had nothing to deliver changed the card folder"
    ;;
here)
    # An old disk's folder: the program works there and reads the logos and
    # helps from the package; nothing of ours is copied in, nothing there is
    # replaced, no record is left, no card folder is made.
    mkdir old
    cd old
    printf 'old logo' >logo1.fig
    run cardbase2 --here --headless --keys="$add_keys"
    [ "$status" = 0 ] || fail "cardbase2 --here ended with $status: $(cat "$logs/err")"
    holds GENERAL2.DTA DL1ABC
    [ "$(cat logo1.fig)" = "old logo" ] || fail "the folder's logo1.fig was changed"
    [ ! -e "$folder" ] || fail "--here made the card folder"
    run cardconv2 --convert --here
    [ "$status" = 0 ] || fail "cardconv2 --here --convert ended with $status"
    holds GENERAL2 DL1ABC
    # Only what the programs make themselves: the pair, the text file, the
    # write test file and the printer file.
    left=$(ls -A | grep -v -x -e GENERAL2.DTA -e GENERAL2.IDX -e GENERAL2 -e DUMMY.FIL -e LPT1.PRN \
        -e logo1.fig || true)
    [ -z "$left" ] || fail "--here left files of ours among the cards: $left"
    ;;
here_read_only)
    # An old disk's folder that cannot be written: nothing is copied into it,
    # the logo and the help pages are read from the package, the pair is used
    # where it is. root writes anywhere: the run is made as nobody.
    runner=()
    if [ "$(id -u)" = 0 ]; then
        command -v setpriv >/dev/null || exit 77
        runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        chmod 755 "$work" "$work/cwd"
        reachable_prefix
    fi
    mkdir old
    : >old/GENERAL2.DTA
    : >old/GENERAL2.IDX
    chmod 666 old/GENERAL2.DTA old/GENERAL2.IDX
    chmod 555 old
    cp "$leave_keys" "$work/leave.keys"
    chmod 644 "$work/leave.keys"
    cd old
    before=$(listing .)
    set +e
    "${runner[@]}" "$prefix/bin/cardbase2" --here --headless --keys="$work/leave.keys" >"$logs/out" 2>"$logs/err"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "cardbase2 --here in a read-only folder ended with $status: $(cat "$logs/err")"
    [ ! -s "$logs/err" ] || fail "it said: $(cat "$logs/err")"
    [ "$(listing .)" = "$before" ] || fail "the read-only folder changed: $(ls -A)"
    ;;
help)
    # They touch nothing, not even where the card folder would be made.
    mkdir -p "$HOME/.local/share"
    printf 'a file' >"$folder"
    for command in cardbase2 cardconv2 cardcheck; do
        for option in --help -h --version -V; do
            run "$command" "$option"
            [ "$status" = 0 ] || fail "$command $option ended with $status: $(cat "$logs/err")"
            [ ! -s "$logs/err" ] || fail "$command $option said: $(cat "$logs/err")"
        done
    done
    [ "$(cat "$folder")" = "a file" ] || fail "the file in the card folder's place was changed"
    [ -z "$(ls -A)" ] || fail "files were made: $(ls -A)"
    rm "$folder"
    run cardcheck --help
    holds "$logs/out" "253"
    run cardbase2 --help
    [ "$status" = 0 ] || fail "--help ended with $status"
    holds "$logs/out" "--headless"
    holds "$logs/out" "--here"
    holds "$logs/out" "$folder"
    [ ! -e "$folder" ] || fail "--help made the card folder"
    [ -z "$(ls -A)" ] || fail "--help made files"
    ;;
file_in_place | parent_is_a_file | no_permission)
    # One clear line naming the folder, a non-zero status, nothing changed.
    mkdir -p "$HOME/.local/share"
    runner=()
    case $case_name in
    file_in_place) printf 'a file' >"$folder" ;;
    parent_is_a_file) rm -r "$HOME/.local" && printf 'a file' >"$HOME/.local" ;;
    no_permission)
        if [ "$(id -u)" = 0 ]; then
            # root writes anywhere: run as nobody, in a HOME nobody may not write in
            command -v setpriv >/dev/null || exit 77
            runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
            chmod 755 "$work" "$work/cwd"
            reachable_prefix
        fi
        chmod 555 "$HOME/.local/share"
        ;;
    esac
    before=$(listing "$work")
    set +e
    "${runner[@]}" "$prefix/bin/cardbase2" --headless --keys="$add_keys" >"$logs/out" 2>"$logs/err"
    status=$?
    set -e
    [ "$status" = 253 ] || fail "ended with $status, not 253"
    [ "$(wc -l <"$logs/err")" = 1 ] || fail "not one line: $(cat "$logs/err")"
    holds "$logs/err" "^cardbase2: cannot make the card folder $folder: "
    echo "said: $(cat "$logs/err")"
    [ ! -s "$logs/out" ] || fail "printed: $(cat "$logs/out")"
    [ "$(listing "$work")" = "$before" ] || fail "something was changed"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "ok: $case_name"
