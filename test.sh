#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/scripts/packages.sh"
cardbase_ensure_packages

# The sanitize preset: sanitizers, warnings as errors, the fault hook armed
# for the sweeps; its build folder is build-test.
cd "$here"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "$(nproc)"
build="$here/build-test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
