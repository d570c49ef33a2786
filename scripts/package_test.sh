#!/usr/bin/env bash
# The Debian package as a user meets it, on this machine (as root, as CI runs):
# build it, check it with lintian, install it with apt-get, use the installed
# commands with a fresh HOME, remove it, and see that the cards stay.
# It installs and removes the package "cardbase" on the machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/packages.sh"
cardbase_ensure_packages
CARDBASE_PACKAGES="lintian dpkg-dev file" cardbase_ensure_packages

if [ "$(id -u)" -ne 0 ]; then
    echo "package_test.sh installs a package: run it as root" >&2
    exit 1
fi

checks=0
step() {
    [ -z "${current:-}" ] || checks=$((checks + 1))
    current=$*
    echo "== $*"
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

step "building the package"
deb=$("$here/scripts/build_package.sh" | tail -n 1)
[ -f "$deb" ] || fail "no package was made"
echo "$deb"

step "lintian"
lintian --fail-on error "$deb" || fail "lintian found errors"

step "installing it with apt-get"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --reinstall "$deb" >/dev/null || fail "apt-get could not install $deb"
[ "$(command -v cardbase2)" = /usr/bin/cardbase2 ] || fail "cardbase2 is not /usr/bin/cardbase2"

step "the programs link neither SDL2 nor cairo nor libcups; the modules that do are beside them"
for program in cardbase1 cardbase2 cardconv1 cardconv2; do
    needed=$(readelf -d "/usr/lib/cardbase/$program" | grep NEEDED) || fail "readelf cannot read $program"
    ! grep -qiE 'sdl2|cairo|cups|pango' <<<"$needed" || fail "$program names a library it should load only as a module: $needed"
    ! ldd "/usr/lib/cardbase/$program" | grep -qiE 'sdl2|cairo|cups' || fail "$program maps SDL2, cairo or libcups at start"
done
ldd /usr/lib/cardbase/cardbase-window.so | grep -q libSDL2 || fail "the window module does not load SDL2"
ldd /usr/lib/cardbase/cardbase-cups.so | grep -q libcups || fail "the CUPS module does not load libcups"
ldd /usr/lib/cardbase/cardbase-labels.so | grep -q libpango || fail "the label module does not load Pango"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libcairo2 libcups2; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_DATA_HOME
mkdir -p "$HOME" "$work/cwd"
cd "$work/cwd"
folder=$HOME/.local/share/cardbase

step "adding a card with the installed cardbase2, in a fresh HOME"
cardbase2 --headless --keys="$here/examples/add_one_card.keys" || fail "cardbase2 ended with $?"
for delivered in /usr/share/cardbase/*; do
    cmp -s "$delivered" "$folder/$(basename "$delivered")" || fail "$(basename "$delivered") was not delivered"
done
grep -q DL1ABC "$folder/GENERAL2.DTA" || fail "the card file does not hold the card"
grep -q DL1ABC "$folder/GENERAL2.IDX" || fail "the index does not hold the card"
cp "$folder/GENERAL2.DTA" "$work/cards"

step "a second run keeps it"
cardbase2 --headless --keys="$here/tests/packaging/leave.keys" || fail "the second run ended with $?"
cmp -s "$work/cards" "$folder/GENERAL2.DTA" || fail "the second run changed the card file"

step "the installed cardconv2 --convert converts it"
cardconv2 --convert || fail "cardconv2 --convert ended with $?"
grep -q DL1ABC "$folder/GENERAL2" || fail "the text file does not hold the card"

step "the installed cardconv2 --labels prints its label, with the fonts the package depends on"
cardconv2 --labels || fail "cardconv2 --labels ended with $?"
pdftotext "$folder/GENERAL2.PDF" - | grep -q DL1ABC || fail "the label does not show the card"

step "the menu entries, the icon and the manual pages are there"
desktop-file-validate --no-hints /usr/share/applications/org.example.cardbase*.desktop || fail "a menu entry is not valid"
[ -f /usr/share/icons/hicolor/48x48/apps/org.example.cardbase.png ] || fail "the icon is missing"
pages="cardbase2 cardbase1 cardconv2 cardconv1 printout figmaker"
[ ! -x /usr/bin/cardcheck ] || pages="$pages cardcheck"
for page in $pages; do
    man -w "$page" >/dev/null || fail "man $page finds no page"
done

step "removing the package leaves the cards"
apt-get remove -y -qq cardbase >/dev/null || fail "apt-get could not remove the package"
[ ! -e /usr/bin/cardbase2 ] || fail "/usr/bin/cardbase2 is still there"
cmp -s "$work/cards" "$folder/GENERAL2.DTA" || fail "the card file did not stay"
[ -f "$folder/GENERAL2.IDX" ] || fail "the index did not stay"
[ -f "$folder/GENERAL2" ] || fail "the text file did not stay"
checks=$((checks + 1))
echo "package: $checks passed, 0 failed"
