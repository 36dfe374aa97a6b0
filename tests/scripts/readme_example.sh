#!/usr/bin/env bash
# The C example of README.md builds against the header and the module as it
# stands there (C99, warnings as errors), and does what it shows: the tags,
# the cover and the chapters reach the file as mutagen reads it, and the
# chapters read back.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
source_dir=${ZEL_SOURCE_DIR:?}
library=${ZEL_LIBRARY_PATH:?}

awk '/^```c$/ {on = 1; next} on && /^```$/ {exit} on' "$source_dir/README.md" >"$work/example.c"
[ -s "$work/example.c" ] || fail "README.md has no C example"
[ "$(grep -cE 'createMp4MetadataEditor|addMetadataTagtoMp4|addArtCoverToMp4|addchaptersToMp4\(|addchaptersToMp4Ex|saveMp4Metadata|closeMp4MetadataEditor|createMp4ChapterGetter|parseChapter|mp4ChapterCount|chapterDurationAtIndex|chapterTitleAtIndex|closeMp4ChapterGetter' \
  <<<"$(grep -oE '[A-Za-z0-9]+\(' "$work/example.c" | sort -u)")" = 13 ] || fail "the example does not call all thirteen exports"
# A sanitized module needs its runtime in the program too.
sanitize=()
readelf -d "$library" | grep -q 'libasan' && sanitize=(-fsanitize=address,undefined)
cc -std=c99 -Wall -Wextra -Werror "${sanitize[@]}" -I"$source_dir/include" "$work/example.c" "$library" -o "$work/example" \
  2>"$work/err" || fail "the example does not build: $(cat "$work/err")"

cp "$data/aac_faststart.m4a" "$work/song.m4a"
LD_LIBRARY_PATH=$(dirname "$library") "$work/example" "$work/song.m4a" "$data/cover.jpg" >"$work/out" 2>&1 ||
  fail "the example failed: $(cat "$work/out")"
[ "$(cat "$work/out")" = "$(printf '0 ms Intro\n1500 ms Verse')" ] || fail "the example prints $(cat "$work/out")"
/usr/bin/python3 - "$work/song.m4a" "$data/cover.jpg" <<'PY' || fail "mutagen reads other tags"
import sys
from mutagen.mp4 import MP4
tags = MP4(sys.argv[1]).tags
assert tags['\xa9ART'] == ['Ann'], tags.get('\xa9ART')
assert tags['trkn'] == [(3, 12)], tags.get('trkn')
assert bytes(tags['covr'][0]) == open(sys.argv[2], 'rb').read()
PY

[ "$failures" = 0 ] || { echo "readme_example: $failures failures" >&2; exit 1; }
