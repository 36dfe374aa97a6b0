#!/usr/bin/env bash
# zelmp4.exe with what only a Windows command line and file system bring:
# arguments outside the ANSI code page, which reach the program only through
# its UTF-16 command line, and paths longer than the classic 260 characters.
# Tags, a cover, a chapter list exported and imported, and extracted covers
# all go through such paths; mutagen reads back the exact UTF-8 text, and the
# tool's output in a pipe is that UTF-8 as it stands.
#
# Run by run-tool-tests.sh, with the same environment as the script tests.
set -uo pipefail
. "$(dirname "$0")/../tests/scripts/lib/tool_test.sh"
python=/usr/bin/python3

# Greek, CJK and an emoji: no Windows ANSI code page spells them all.
text='Μουσική 音楽 😀'
# A folder path of over 300 characters, each name within the 255 allowed.
deep="$work/$(printf 'd%.0s' {1..120})/Ordner é 音楽 $(printf 'e%.0s' {1..120})/$(printf 'f%.0s' {1..60})"
mkdir -p "$deep"
file="$deep/Lied — $text.m4a"
cp "$data/aac_faststart.m4a" "$file"
cp "$data/cover.png" "$deep/Bild $text.png"
((${#file} > 300)) || fail "the test path is only ${#file} characters long"

"$tool" tag "$file" artist="$text" name="Titel $text" --cover "$deep/Bild $text.png" \
  --chapter "0:00:00=Anfang $text" --chapter "0:00:01.500=Ende" >"$work/out" 2>"$work/err" ||
  fail "tag through a long non-ASCII path failed: $(cat "$work/err")"
grep -qxF "$file: written" "$work/out" || fail "tag reports $(cat "$work/out")"
"$python" - "$file" "$text" "$data/cover.png" <<'PY' || fail "mutagen reads other tags"
import sys
from mutagen.mp4 import MP4
tags = MP4(sys.argv[1]).tags
text = sys.argv[2]
want = {'\xa9ART': [text], '\xa9nam': ['Titel ' + text]}
got = {key: tags.get(key) for key in want}
if got != want:
    sys.exit('tags %r, expected %r' % (got, want))
if [bytes(c) for c in tags['covr']] != [open(sys.argv[3], 'rb').read()]:
    sys.exit('the cover is not the PNG')
PY

# JSON in a pipe: the UTF-8 bytes themselves, no CR added.
"$tool" info "$file" --json >"$work/info.json" || fail "info through the long path failed"
grep -q $'\r' "$work/info.json" && fail "info --json holds a CR"
"$python" - "$work/info.json" "$text" <<'PY' || fail "info --json differs"
import json, sys
[info] = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))
if info['tags']['artist'] != sys.argv[2]:
    sys.exit('artist %r' % info['tags']['artist'])
if [c['title'] for c in info['chapters']['list']] != ['Anfang ' + sys.argv[2], 'Ende']:
    sys.exit('chapters %r' % info['chapters']['list'])
PY

# A chapter list out to a long non-ASCII name and into another file.
list="$deep/Kapitel $text.txt"
"$tool" chapters "$file" --export "$list" || fail "--export to a long path failed"
grep -qF "Anfang $text" "$list" || fail "the exported list holds $(cat "$list")"
cp "$data/aac_moov_end.m4a" "$deep/Kopie $text.m4a"
"$tool" chapters "$deep/Kopie $text.m4a" --import "$list" >/dev/null 2>"$work/err" ||
  fail "--import from a long path failed: $(cat "$work/err")"
"$tool" chapters "$deep/Kopie $text.m4a" --json | "$python" -c '
import json, sys
got = [c["title"] for c in json.load(sys.stdin)[0]["chapters"]]
sys.exit(None if got == ["Anfang " + sys.argv[1], "Ende"] else "imported %r" % got)' "$text" ||
  fail "the imported list differs"

# Covers extracted into a new folder with a long non-ASCII name.
"$tool" covers "$file" --extract "$deep/Bilder $text" >/dev/null 2>"$work/err" ||
  fail "--extract into a long path failed: $(cat "$work/err")"
cmp -s "$deep/Bilder $text/cover-1.png" "$data/cover.png" || fail "the extracted cover is not the PNG"

# Refusals name the path as it was given.
"$tool" tag "$deep/fehlt $text.m4a" name=x 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "a missing file: exit $status"
grep -qxF "zelmp4: $deep/fehlt $text.m4a: could not be written: no such file" "$work/err" ||
  fail "a missing file is reported as $(cat "$work/err")"

[ "$failures" = 0 ] || { echo "tool_paths: $failures failures" >&2; exit 1; }
