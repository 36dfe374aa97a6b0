#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehavior-
# Sanitizer and runs each for SECONDS (default 30) on a copy of its seed
# corpus. Exits non-zero when any target finds a crash, a leak, a timeout or
# an allocation above the limit; the input that did it is kept under
# fuzz/corpus-work/artifacts/.
# Usage: fuzz/run-fuzzers.sh [SECONDS]   (ZEL_FUZZ_JOBS=N runs N workers each)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-30}
jobs=${ZEL_FUZZ_JOBS:-1}
work=$here/corpus-work
artifacts=$work/artifacts

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_BUILD_FUZZ=ON -DZEL_SANITIZE=ON \
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DZEL_WERROR=ON >/dev/null
targets=()
for source in "$here"/*_fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null

mkdir -p "$artifacts"
failed=0
for target in "${targets[@]}"; do
    corpus=$work/$target
    rm -rf "$corpus"
    mkdir -p "$corpus"
    if [ -d "$here/corpus/$target" ]; then
        cp "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true
    fi
    fork=()
    if [ "$jobs" -gt 1 ]; then
        fork=(-fork="$jobs" -ignore_crashes=0)
    fi
    echo "== $target: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
    # A save may hold the whole file in memory once or twice; far more than
    # that for an input of at most a few MB is a fault.
    if ! "$build/fuzz/$target" "${fork[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -dict="$here/mp4.dict" \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$corpus" \
        >"$work/$target.log" 2>&1; then
        echo "$target FAILED; see $work/$target.log"
        grep -E 'ERROR|SUMMARY|fuzz fault|Test unit written' "$work/$target.log" | head -20 || true
        failed=1
    else
        grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$work/$target.log" | tail -2 || true
    fi
done
exit "$failed"
