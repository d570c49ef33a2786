#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/scripts/packages.sh"
cardbase_ensure_packages

build="$here/build-test"
cmake -S "$here" -B "$build" -DCARDBASE_SANITIZE=ON -DCARDBASE_WERROR=ON -DCARDBASE_FAULT_HOOK=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
