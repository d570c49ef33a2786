#!/usr/bin/env bash
# Builds the Debian package in build-package/ with Debian's hardening flags and
# prints the path of the .deb it made. Install it with
#   sudo apt install ./build-package/package/cardbase_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/packages.sh"
cardbase_ensure_packages
CARDBASE_PACKAGES="dpkg-dev file" cardbase_ensure_packages  # shlibdeps for the dependencies

build="$here/build-package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_STRIP="$here/packaging/strip-for-package" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the package holds: the tests are not built for it.
cmake --build "$build" --parallel "$(nproc)" --target installed_files >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/package/cardbase_*.deb
