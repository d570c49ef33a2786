# The Debian packages the build, the programs and the tests need.
# Sourced by run.sh, test.sh and .ci/run.
CARDBASE_PACKAGES="g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev googletest xvfb xdotool x11-utils xauth desktop-file-utils appstream man-db"
# Printing on CUPS queues, and the tests that print on a CUPS server of
# their own (cupsd, the cups-pdf queue, pdftoppm).
CARDBASE_PACKAGES="$CARDBASE_PACKAGES libcups2-dev libcairo2-dev cups cups-client printer-driver-cups-pdf poppler-utils"
# Label sheets: Pango over cairo for the text, the sans and the Thai font the
# labels are set in.
CARDBASE_PACKAGES="$CARDBASE_PACKAGES libpango1.0-dev fonts-dejavu-core fonts-tlwg-loma-ttf"
# And what scripts/fuzz.sh needs beside them: clang with libFuzzer.
CARDBASE_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# And the readers of exchange files we did not write, which the export tests
# check our files with: node and npm for an ADIF parser from the npm
# registry (scripts/outside_readers.sh), xmllint, Python's csv and xml.
CARDBASE_OUTSIDE_PACKAGES="libxml2-utils python3"
# Node.js may come from elsewhere than Debian with its own npm (Debian's npm
# package then conflicts with it): Debian's only where there is no npm.
command -v npm >/dev/null 2>&1 || CARDBASE_OUTSIDE_PACKAGES="$CARDBASE_OUTSIDE_PACKAGES nodejs npm"
# And what CI checks the sources with.
CARDBASE_CHECK_PACKAGES="clang-format"

# Prints the packages of the list (CARDBASE_PACKAGES unless one is given)
# that are not installed.
cardbase_missing_packages() {
    local missing=""
    for p in ${1:-$CARDBASE_PACKAGES}; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

# Installs what is missing of the list when we can; otherwise says the one
# line to run.
cardbase_ensure_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing
    missing=$(cardbase_missing_packages "${1:-$CARDBASE_PACKAGES}")
    [ -z "$missing" ] && return 0
    local apt="apt-get"
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            apt="sudo apt-get"
        else
            echo "Some packages are missing. Please run:" >&2
            echo "  sudo apt-get install -y$missing" >&2
            return 1
        fi
    fi
    echo "Installing:$missing" >&2
    $apt update -qq && DEBIAN_FRONTEND=noninteractive $apt install -y -qq $missing >/dev/null
}
