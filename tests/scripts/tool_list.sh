#!/usr/bin/env bash
# zelmp4 tag --from-list: a CSV (RFC 4180 quoting) or JSON list gives each
# file its own values, as mutagen then reads them; an empty cell leaves a
# key alone, a "remove" column or null removes it; what info --json prints
# goes back in unchanged, and changed by jq, writes the change; -n and -j
# work with it; a wrong list is refused before any file is touched.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
sample="$data/aac_faststart.m4a"
# Each file's title, artist, album, comment and track number, one line each.
read_back() {
  /usr/bin/python3 -c '
import json, sys
from mutagen.mp4 import MP4
for path in sys.argv[1:]:
    tags = MP4(path).tags or {}
    got = [tags.get(code, [None])[0] for code in ("\xa9nam", "\xa9ART", "\xa9alb", "\xa9cmt")]
    print(json.dumps(got + [list(tags["trkn"][0]) if "trkn" in tags else None], ensure_ascii=False))' "$@"
}
fresh() {
  for n in 1 2 3; do cp "$sample" "$work/t$n.m4a"; done
  "$tool" -q tag "$work"/t?.m4a artist=Before comment=Old || fail "tagging the fixtures failed"
}

# Paths relative to the current folder (here $work), wherever the list lies.
cd "$work" || exit 1
mkdir lists
fresh
printf '\xef\xbb\xbffile,title,tracknum,Artist,remove\r\nt1.m4a,"One, first",1/3,"Say ""hi""",\r\n' >lists/album.csv
printf 't2.m4a,Two,2/3,,comment\r\n\r\nt3.m4a,"Three\r\nlines",,Zed,artist; comment\r\n' >>lists/album.csv
"$tool" tag --from-list lists/album.csv album=Common >out 2>err || fail "CSV list failed: $(cat err)"
[ "$(cat out)" = "$(printf 't%s.m4a: written\n' 1 2 3)" ] || fail "CSV list reports $(cat out)"
read_back t?.m4a >got
cat >want <<'WANT'
["One, first", "Say \"hi\"", "Common", "Old", [1, 3]]
["Two", "Before", "Common", null, [2, 3]]
["Three\r\nlines", "Zed", "Common", null, null]
WANT
cmp -s want got || fail "after the CSV list mutagen reads $(cat got)"

# JSON from standard input: typed values, null removes, "remove" lists keys.
fresh
cat >list.json <<'JSON'
[{"file": "t1.m4a", "name": "Uno", "tracknum": [4, 9], "compilation": true, "tempo": 120, "comment": null},
 {"file": "./t2.m4a", "album": "Dos", "remove": ["artist"], "----:org.example:MOOD": "calm"},
 {"file": "t3.m4a"}]
JSON
"$tool" tag --from-list - <list.json >out 2>err || fail "JSON list failed: $(cat err)"
read_back t?.m4a >got
cat >want <<'WANT'
["Uno", "Before", null, null, [4, 9]]
[null, null, "Dos", "Old", null]
[null, "Before", null, "Old", null]
WANT
cmp -s want got || fail "after the JSON list mutagen reads $(cat got)"
"$tool" info --json t1.m4a t2.m4a | jq -e '[.[0].tags.compilation, .[0].tags.tempo,
  (.[1].items[] | select(.name == "org.example:MOOD") | .value)] == [true, 120, "calm"]' >/dev/null ||
  fail "JSON list: $("$tool" info --jsonl t1.m4a t2.m4a | jq -c '[.tags.compilation, .tags.tempo]')"
grep -qx 't3.m4a: unchanged' out || fail "an entry with nothing to do: $(cat out)"

# What info prints goes back in: as it stands nothing changes, byte for
# byte; with a change made by jq, only that change; --jsonl too.
fresh
"$tool" -q tag t1.m4a genre=Jazz tracknum=3/12 disk=1/2 tempo=96 compilation=yes gapless=no created=2024 \
  album_artist=Various composer=Ann group=G tool=T encoder=E name=N album=A || fail "tagging t1 failed"
for n in 1 2 3; do cp "t$n.m4a" "t$n.orig"; done
"$tool" info --json t?.m4a | "$tool" tag --from-list - >out 2>err || fail "info --json round trip: $(cat err)"
[ "$(grep -c ': unchanged$' out)" = 3 ] || fail "info --json round trip reports $(cat out)"
for n in 1 2 3; do cmp -s "t$n.m4a" "t$n.orig" || fail "the round trip changed t$n.m4a"; done
"$tool" info --jsonl t?.m4a | jq -c '.tags.album = "Changed" | .tags.comments = null' |
  "$tool" tag -j 2 --from-list - >out 2>err || fail "info --jsonl | jq round trip: $(cat err)"
[ "$(cat out)" = "$(printf 't%s.m4a: written\n' 1 2 3)" ] || fail "-j with a list reports $(cat out)"
read_back t?.m4a >got
cat >want <<'WANT'
["N", "Before", "Changed", null, [3, 12]]
[null, "Before", "Changed", null, null]
[null, "Before", "Changed", null, null]
WANT
cmp -s want got || fail "after the jq round trip mutagen reads $(cat got)"
other_tags() { "$tool" info --json "$1" | jq -c '.[0].tags | del(.album, .comments)'; }
[ "$(other_tags t1.m4a)" = "$(other_tags t1.orig)" ] || fail "the round trip changed other tags: $(other_tags t1.m4a)"

# -n: each file's plan, nothing written.
for n in 1 2 3; do cp "t$n.m4a" "t$n.orig"; done
"$tool" tag -n --from-list lists/album.csv >out 2>err || fail "-n with a list: $(cat err)"
[ "$(grep -c '^t[123]\.m4a: would ' out)" = 3 ] && grep -q '^t2\.m4a: would remove comment; set name=Two' out ||
  fail "-n with a list shows $(cat out)"
for n in 1 2 3; do cmp -s "t$n.m4a" "t$n.orig" || fail "-n changed t$n.m4a"; done

# A wrong list or a wrong value in it: exit 2, one line naming where, and
# no file touched, the files before the fault included.
printf 'file,title\nt1.m4a,x\n' >good_start.csv
while IFS='|' read -r description message list arguments; do
  printf "$list" >bad.list
  eval "set -- $arguments"
  "$tool" tag --from-list bad.list "$@" >out 2>err
  status=$?
  [ "$status" = 2 ] && [ "$(wc -l <err)" = 1 ] && grep -qF -- "$message" err || fail "$description: exit $status, $(cat err)"
  [ ! -s out ] || fail "$description: stdout has $(cat out)"
  for n in 1 2 3; do cmp -s "t$n.m4a" "t$n.orig" || fail "$description: t$n.m4a changed"; done
done <<'CASES'
no file column|bad.list, line 1: no file column|title,album\nx,y\n|
a quote never closed|bad.list, line 2: a quoted field is never closed|file,title\nt1.m4a,"open\n|
text after a closing quote|line 2: text after the closing quote|file,title\nt1.m4a,"a"b\n|
a line of the wrong length|bad.list, line 3: 3 fields where the header has 2|file,title\nt1.m4a,x\nt2.m4a,y,z\n|
an unknown key|bad.list, line 3: 'titel' is not an accepted key|file,title,titel\nt1.m4a,x,\nt2.m4a,,y\n|
a value of the wrong form|bad.list, line 2: |file,tempo\nt1.m4a,fast\n|
a file listed twice|bad.list, line 3: './t1.m4a' is listed before (bad.list, line 2)|file,title\nt1.m4a,x\n./t1.m4a,y\n|
a FILE beside the list|--from-list names the files|file,title\nt1.m4a,x\n|t2.m4a
a header and no file|bad.list names no file|file,title\n|
not JSON|bad.list is not JSON: |[{"file": "t1.m4a",]|
a JSON entry without a file|bad.list, entry 2: no "file"|[{"file": "t1.m4a"}, {"name": "x"}]|
a JSON value of no form|bad.list, entry 1: the value of 'name' is not text|[{"file": "t1.m4a", "name": {"a": 1}}]|
a NUL in a value|entry 1: the value of 'name' holds a NUL byte|[{"file": "t1.m4a", "name": "a\\u0000b"}]|
CASES
"$tool" tag --from-list missing.csv >/dev/null 2>err
[ $? = 2 ] && grep -qF "cannot read the list 'missing.csv': no such file" err || fail "a missing list: $(cat err)"
"$tool" tag --from-list good_start.csv --from-list good_start.csv >/dev/null 2>err
[ $? = 2 ] && grep -qF -- "--from-list is given twice" err || fail "--from-list twice: $(cat err)"

[ "$failures" = 0 ] || { echo "tool_list: $failures failures" >&2; exit 1; }
