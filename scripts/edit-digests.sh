#!/usr/bin/env bash
# Prints one "SHA-256  name" line per edited file: every input (the samples
# in tests/data and builder-made layouts) edited by each edit of a fixed list,
# through the container calls (tests/digests/edit_fixtures.cpp) and through
# the zelmp4 tool. Two builds that write the same bytes print the same lines:
#   scripts/edit-digests.sh build/dev a.txt; scripts/edit-digests.sh ../base/build b.txt; diff a.txt b.txt
# A new chapter track holds the time of the save, so the times in mvhd, tkhd
# and mdhd are zeroed before hashing; nothing else in a file depends on when
# or where it was written.
set -euo pipefail
build=${1:?usage: edit-digests.sh BUILD_DIR OUT_FILE}
out=${2:?usage: edit-digests.sh BUILD_DIR OUT_FILE}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fixtures="$build/tests/edit_fixtures"
tool="$build/tools/zelmp4"
[ -x "$fixtures" ] || { echo "edit-digests: no $fixtures (build the tests)" >&2; exit 2; }
[ -x "$tool" ] || { echo "edit-digests: no $tool" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixtures" run "$source_dir/tests/data" "$work"

# The tool's edits, each on a fresh copy of every input.
run_tool() {  # NAME ARGS... (FILE stands for the copy)
  local name=$1
  shift
  for input in "$work"/*__input.*; do
    local copy=${input/__input/__tool_$name}
    cp "$input" "$copy"
    local args=()
    for arg in "$@"; do args+=("${arg/FILE/$copy}"); done
    "$tool" -q "${args[@]}" >/dev/null 2>&1 || echo failed >"$copy"
  done
}
jpeg="$source_dir/tests/data/cover.jpg"
png="$source_dir/tests/data/cover.png"
run_tool tag tag FILE title=Tool artist=Someone tracknum=4/10 genre=Rock tempo=120
run_tool tag_cover tag FILE --cover "$jpeg" --add-cover "$png"
run_tool tag_chapters tag FILE comment=x --chapter 0:00:00=Start --chapter 0:00:01.5=Later
run_tool remove_all tag FILE --remove-all --remove-covers
run_tool chapters_every chapters FILE --every 1
run_tool chapters_remove chapters FILE --remove
rm -f "$work"/*__input.*

"$fixtures" untime "$work"/*
(cd "$work" && sha256sum -- * | LC_ALL=C sort -k2) >"$out"
echo "edit-digests: $(wc -l <"$out") edited files" >&2
