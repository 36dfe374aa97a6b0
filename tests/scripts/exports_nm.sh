#!/usr/bin/env bash
# The module exports exactly the thirteen functions, and none of its objects
# needs code to run when it is loaded (no dynamic initialisation of statics).
set -euo pipefail

library="${ZEL_LIBRARY_PATH:?ZEL_LIBRARY_PATH names the built module}"
[ -f "$library" ] || { echo "no module at $library" >&2; exit 1; }

expected="addArtCoverToMp4
addMetadataTagtoMp4
addchaptersToMp4
addchaptersToMp4Ex
chapterDurationAtIndex
chapterTitleAtIndex
closeMp4ChapterGetter
closeMp4MetadataEditor
createMp4ChapterGetter
createMp4MetadataEditor
mp4ChapterCount
parseChapter
saveMp4Metadata"

# Defined dynamic symbols, without the version nodes the linker adds.
actual="$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | LC_ALL=C sort)"
if [ "$actual" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
    echo "exported symbols differ from the thirteen:" >&2
    diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$actual") >&2 || true
    exit 1
fi

# Every exported symbol is a function.
if nm -D --defined-only "$library" | awk '$2 != "A" && $2 != "T" { bad = 1 } END { exit !bad }'; then
    echo "an export is not a function:" >&2
    nm -D --defined-only "$library" >&2
    exit 1
fi

# The compiler names the initialiser of a translation unit's statics _GLOBAL__sub_I_<file>.
initialisers="$(nm "$library" | grep -E '_GLOBAL__sub_I|_GLOBAL__sub_D' || true)"
if [ -n "$initialisers" ]; then
    echo "static objects with constructors or destructors:" >&2
    echo "$initialisers" >&2
    exit 1
fi
echo "ok: thirteen exports, no static initialisers"
