#!/usr/bin/env bash
# Refreshes the named seeds of the corpora under fuzz/corpus/: the small real
# files of tests/data plus one builder-made file per layout (seed_layouts.cpp).
# Files named by a hash are inputs the fuzzers found (merged with -merge=1,
# each at most 3000 bytes, 1000 for editor_fuzzer) and are kept.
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

# editor_fuzzer reads a file followed by a script of editor calls and the
# script's length (2 bytes, big-endian); see editor_fuzzer.cpp.
plainScript=$'tname=Seed name\ntartist=Seed artist\nttracknum=3/12\ntdisk=1/2\nttempo=120\ntgenre=Rock\n'\
$'tcompilation=yes\ntgapless=no\ntcreated=2026-12-22\nc\xff\xd8\xff\xe0JFIF\nhIntro=00:00:00.000\n'\
$'hMiddle=00:01:30.500\nmLast=200000\ns\n'
oddScript=$'ttracknum=-1/99999\nttempo=4294967296\ntgenre=Rock & Roll\ntcompilation=maybe\ntname=\n'\
$'tNAME suffix=kept\ntunknown=x\nc\nh=\nmNegative=-5\nhLate=99:99:99.999\nhSame=00:00:01\nhSame=00:00:01\ns\ns\n'
appendScript() {  # FILE SCRIPT OUTPUT
    local length=${#2}
    { cat "$1"; printf '%s' "$2"; printf "\\x$(printf %02x $((length >> 8)))\\x$(printf %02x $((length & 255)))"; } >"$3"
}
mkdir -p "$here/corpus/editor_fuzzer"
for seed in "$tmp/seeds"/*; do
    name=$(basename "$seed")
    LC_ALL=C appendScript "$seed" "$plainScript" "$here/corpus/editor_fuzzer/$name"
    LC_ALL=C appendScript "$seed" "$oddScript" "$here/corpus/editor_fuzzer/odd-$name"
done
# api_fuzzer reads one byte N, N bytes of script, then the file; see
# api_fuzzer.cpp. One script edits (a title, a cover, chapters, a preview,
# a save), the other only reads.
editScript='\x01\x00\x00\x00\x05Hello\x00\x04\x04\x01\x01\x09\x08\x03\x02\x01A\x00\x01B\x10\x01\x05\x06'
readScript='\x00\x05'
mkdir -p "$here/corpus/api_fuzzer"
for seed in "$tmp/seeds"/data-*; do
    name=$(basename "$seed")
    for kind in edit read; do
        script=${kind}Script
        { printf '%b' "\x$(printf %02x "$(printf '%b' "${!script}" | wc -c)")"; printf '%b' "${!script}"; cat "$seed"; } \
            >"$here/corpus/api_fuzzer/$kind-$name"
    done
done
du -sh --apparent-size "$here/corpus"
