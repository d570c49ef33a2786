#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for
# SECONDS seconds (default 10) from its seeds in fuzz/corpus/TARGET/. New
# inputs go to build-fuzz/corpus/, crashes to build-fuzz/crashes/. Exit code
# 1 when a target crashed. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
shift || true
. "$here/scripts/packages.sh"
cardbase_ensure_packages "$CARDBASE_PACKAGES $CARDBASE_FUZZ_PACKAGES"

build="$here/build-fuzz"
cmake -S "$here" -B "$build" -DCARDBASE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_all >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for d in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0 failed=0
mkdir -p "$build/crashes" "$build/logs"
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    log="$build/logs/$t.log"
    status=0
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$here/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    corpus=$(find "$build/corpus/$t" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        printf 'fuzz %-16s %10s runs in %ss, coverage %s edges, %s features, %s inputs in its work corpus: no crash\n' \
            "$t" "${runs:-?}" "$seconds" "${cov:-?}" "${ft:-?}" "$corpus"
    else
        failed=$((failed + 1))
        printf 'fuzz %-16s CRASHED (exit %s); see %s\n' "$t" "$status" "$log"
        grep -E '^==[0-9]+==ERROR|^SUMMARY|Test unit written|terminate called|what\(\)' "$log" | head -5 || true
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
