#!/usr/bin/env bash
# Refreshes the named seeds of the corpora under fuzz/corpus/: the small real
# files of tests/data plus one builder-made file per layout (seed_layouts.cpp).
# Files named by a hash are inputs the fuzzers found (merged with -merge=1,
# each at most 3000 bytes) and are kept.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

${CXX:-c++} -std=c++17 -O1 -I"$root/tests" "$here/seed_layouts.cpp" "$root"/tests/support/mp4_builder_*.cpp \
    -o "$tmp/seed_layouts"
mkdir -p "$tmp/seeds"
"$tmp/seed_layouts" "$tmp/seeds"
for data in "$root"/tests/data/*.m4a "$root"/tests/data/*.mp4 "$root"/tests/data/*.m4v "$root"/tests/data/*.mov; do
    # Larger files slow every mutation down and teach the fuzzer nothing new.
    if [ -f "$data" ] && [ "$(stat -c %s "$data")" -le 400000 ]; then
        cp "$data" "$tmp/seeds/data-$(basename "$data")"
    fi
done
for target in read_fuzzer modify_fuzzer; do
    mkdir -p "$here/corpus/$target"
    cp "$tmp/seeds"/* "$here/corpus/$target/"
done
du -sh "$here/corpus"
