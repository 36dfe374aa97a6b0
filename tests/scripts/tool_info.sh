#!/usr/bin/env bash
# zelmp4 info and the command line: the JSON form keeps its names on every
# sample file, a file that is not MP4 gives exit 1 and a message, a wrong
# command line gives exit 2 and one line pointing to --help.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

top_names='["artworks","chapters","file","items","tags","tracks"]'
tag_names='["album","albumArtist","artist","comments","compilation","composer","disk","encodedBy","encodingTool","gapless","genre","genreID","genreType","grouping","name","releaseDate","tempo","track"]'

samples=0
for file in "$data"/*.m4a "$data"/*.mp4 "$data"/*.m4v "$data"/*.mov; do
  [ -e "$file" ] || continue
  samples=$((samples + 1))
  name=$(basename "$file")
  if ! "$tool" info "$file" --json >"$work/out.json" 2>"$work/err"; then
    fail "$name: info --json failed: $(cat "$work/err")"
    continue
  fi
  jq -e "length == 1 and (.[0] | (keys == $top_names)
         and (.tags | keys == $tag_names)
         and (.tracks | length > 0)
         and all(.tracks[]; (keys == [\"duration\",\"id\",\"timescale\",\"type\"]) and .id > 0)
         and all(.artworks[]; (keys == [\"sha256\",\"size\",\"type\"])
                 and (.type | IN(\"jpeg\",\"png\",\"bmp\",\"gif\",\"other\"))
                 and (.sha256 | test(\"^[0-9a-f]{64}$\")))
         and (.chapters | keys == [\"kind\",\"list\"])
         and (.chapters.kind | IN(\"qt\",\"nero\",null))
         and ((.chapters.kind == null) == (.chapters.list | length == 0))
         and all(.chapters.list[]; keys == [\"duration\",\"start\",\"title\"])
         and all(.items[]; keys == [\"code\",\"name\",\"raw\",\"size\",\"text\",\"type\",\"value\"]))" \
    "$work/out.json" >/dev/null || fail "$name: JSON does not have the expected names: $(head -c 600 "$work/out.json")"
  # The media tracks agree with ffprobe's streams (a cover is no stream here).
  ours=$(jq -c '[.[0].tracks[] | select(.type == "soun" or .type == "vide") | .timescale]' "$work/out.json")
  theirs=$(ffprobe -v error -show_entries stream=codec_type,time_base:stream_disposition=attached_pic \
    -of json "$file" | jq -c '[.streams[] | select(.codec_type == "audio" or .codec_type == "video")
      | select(.disposition.attached_pic != 1) | .time_base | ltrimstr("1/") | tonumber]')
  [ "$ours" = "$theirs" ] || fail "$name: media track time scales $ours, ffprobe says $theirs"
  "$tool" info "$file" >"$work/out.txt" 2>"$work/err" || fail "$name: text info failed"
  grep -q '^tracks: ' "$work/out.txt" || fail "$name: text info has no track list"
done
[ "$samples" -gt 0 ] || fail "no sample files in $data"

# Files that cannot be opened as MP4: exit 1, a message naming the file on
# stderr, and on stdout only the file's JSON entry with its error.
printf 'not an mp4 file at all\n' >"$work/text.m4a"
: >"$work/empty.m4a"
mkdir "$work/directory.m4a"
mkfifo "$work/pipe.m4a"  # no writer: a blocking open would wait for ever
for file in "$work/missing.m4a" "$work/text.m4a" "$work/empty.m4a" "$work/directory.m4a" "$work/pipe.m4a" \
  "$data/cover.jpg"; do
  for command in info chapters; do
      "$tool" "$command" "$file" --json >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 1 ] || fail "$command $file: exit $status, expected 1"
    jq -e --arg file "$file" 'length == 1 and .[0].file == $file and (.[0].error | type == "string")' "$work/out" \
      >/dev/null || fail "$command $file: printed to stdout: $(cat "$work/out")"
    grep -qF "$file" "$work/err" || fail "$command $file: message does not name the file: $(cat "$work/err")"
  done
done

# A track length is shown whole however long the track: a 64-bit duration of
# 2^63 units at 1 unit per second is 2562047788015215 h 30 min 8 s.
/usr/bin/python3 - "$data/aac_moov_end.m4a" "$work/long.m4a" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.index(b'mdhd') - 4  # version 0: 4 flag bytes, then 32-bit times, scale, duration
assert data[at + 8] == 0
v1 = bytes([1, 0, 0, 0]) + struct.pack('>QQIQ', 0, 0, 1, 1 << 63) + data[at + 28:at + 32]
data[at:at + 32] = struct.pack('>I4s', 8 + len(v1), b'mdhd') + v1
for name in (b'mdia', b'trak', b'moov'):  # moov is the last box: no offset moves
    box = data.rindex(name, 0, at) - 4
    data[box:box + 4] = struct.pack('>I', struct.unpack('>I', data[box:box + 4])[0] + 12)
open(sys.argv[2], 'wb').write(data)
PY
"$tool" info "$work/long.m4a" | grep -qF 'duration 9223372036854775808 (2562047788015215:30:08.000)' ||
  fail "a 2^63 s track shows as $("$tool" info "$work/long.m4a" | grep -m1 duration)"

# Every item, in file order, as mutagen reads the file: code, "mean:name" of a
# freeform item, data type, payload size and the text of UTF-8 values; one
# entry per value of an item with several (covr with two images).
cp "$data/tagged_cover.m4a" "$work/items.m4a"
/usr/bin/python3 - "$work/items.m4a" "$data/cover.png" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm, AtomDataType
f = MP4(sys.argv[1])
f['soar'] = ['Sort, Artist']
f['\xa9lyr'] = ['line one\nline two']
f['----:com.example:MOOD'] = [MP4FreeForm(b'calm')]
f['----:com.example:RAW'] = [MP4FreeForm(b'\x00\x01\x02', AtomDataType.IMPLICIT)]
f['covr'] = f['covr'] + [MP4Cover(open(sys.argv[2], 'rb').read(), MP4Cover.FORMAT_PNG)]
f.save()
PY
/usr/bin/python3 - "$work/items.m4a" >"$work/items_mutagen.json" <<'PY'
import json, struct, sys
from mutagen.mp4 import MP4, Atoms
# mutagen finds moov/udta/meta/ilst; its items' boxes are walked here as they lie.
path = sys.argv[1]
ilst = Atoms(open(path, 'rb')).path(b'moov', b'udta', b'meta', b'ilst')[-1]
def boxes(data):
    pos, found = 0, []
    while pos + 8 <= len(data):
        size, name = struct.unpack('>I4s', data[pos:pos + 8])
        found.append((name, data[pos + 8:pos + size]))
        pos += size
    return found
ilst_body = open(path, 'rb').read()[ilst.offset + 8:ilst.offset + ilst.length]
items = []
for code, body in boxes(ilst_body):
    children = boxes(body)
    parts = {name: payload for name, payload in children}
    name = None
    if code == b'----':
        name = parts[b'mean'][4:].decode() + ':' + parts[b'name'][4:].decode()
    for child, payload in children:
        if child == b'data':
            kind = struct.unpack('>I', payload[:4])[0] & 0xFFFFFF
            value = payload[8:]
            text = value.decode('utf-8') if kind in (1, 4) else None
            raw = value.hex() if len(value) <= 1024 else None
            items.append({'code': code.decode('latin-1'), 'name': name, 'type': kind, 'size': len(value), 'text': text,
                          'raw': raw})
# The same items as mutagen names them.
names = {i['code'] if i['name'] is None else '----:' + i['name'] for i in items}
assert names == set(MP4(path).tags.keys()), (names, MP4(path).tags.keys())
print(json.dumps(items))
PY
"$tool" info "$work/items.m4a" --json >"$work/items.json" || fail "info of a file with many items failed"
jq -e --slurpfile want "$work/items_mutagen.json" '[.[0].items[] | del(.value)] == $want[0]' "$work/items.json" >/dev/null ||
  fail "items: $(jq -c '.[0].items' "$work/items.json"), mutagen: $(cat "$work/items_mutagen.json")"
jq -e '[.[0].items[] | select(.code == "covr")] | length == 2' "$work/items.json" >/dev/null ||
  fail "two covers are not two values"
"$tool" info "$work/items.m4a" >"$work/items.txt"
grep -qF -- '---- com.example:MOOD  type 1  4 bytes  calm' "$work/items.txt" ||
  fail "text items: $(grep -A20 '^items' "$work/items.txt")"
grep -qF '©lyr  type 1  17 bytes  line one\nline two' "$work/items.txt" || fail "a line break in a text item: $(grep lyr "$work/items.txt")"

# Several files: one report each, in order, each naming its file; one that
# cannot be read is reported and the others still shown, with exit 1.
"$tool" info "$data/aac_faststart.m4a" "$work/missing.m4a" "$work/items.m4a" --json >"$work/many.json" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "info of several files with one missing: exit $status"
grep -q "missing.m4a': no such file" "$work/err" || fail "info of a missing file: $(cat "$work/err")"
jq -e --arg a "$data/aac_faststart.m4a" --arg m "$work/missing.m4a" --arg b "$work/items.m4a" \
  '[.[].file] == [$a, $m, $b] and .[1] == {"file": $m, "error": "no such file"} and (.[2].items | length) > 0' \
  "$work/many.json" >/dev/null || fail "info of several files: $(jq -c '[.[] | [.file, .error]]' "$work/many.json")"
# --jsonl: the same entries, one a line.
"$tool" info "$data/aac_faststart.m4a" "$work/missing.m4a" "$work/items.m4a" --jsonl >"$work/many.jsonl" 2>/dev/null
[ $? = 1 ] && [ "$(wc -l <"$work/many.jsonl")" = 3 ] && [ "$(jq -c . "$work/many.jsonl")" = "$(jq -c '.[]' "$work/many.json")" ] ||
  fail "info --jsonl: $(cut -c1-80 "$work/many.jsonl")"
"$tool" info "$data/aac_faststart.m4a" "$work/items.m4a" | grep -c '^file: ' | grep -qx 2 ||
  fail "text info of several files does not name each"

# Help: the usage text on stdout, exit 0, whatever the command line around it;
# after "--" it is a file name.
for arguments in "--help" "-h" "help" "tag a.m4a name=x --help" "-q --help" "chapters --help"; do
  "$tool" $arguments >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "$arguments: exit $status, expected 0"
  grep -q 'zelmp4 tag FILE' "$work/out" || fail "$arguments: no usage text on stdout"
done
"$tool" info -- --help >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "cannot read '--help': no such file" "$work/err" || fail "info -- --help: $(cat "$work/err")"

# Wrong command lines: exit 2 with one line on stderr that says what is
# wrong and points to --help, nothing on stdout.
while IFS='|' read -r description message arguments; do
  eval "set -- $arguments"
  "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 2 ] || fail "$description: exit $status, expected 2"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$message" "$work/err" && grep -q '; see zelmp4 --help$' "$work/err" ||
    fail "$description: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$description: stdout has $(head -1 "$work/out")"
done <<'CASES'
no command|no command given|
only options|no command given|-q
unknown command|unknown command 'frobnicate'|frobnicate x.m4a
info without a file|no FILE given|info
info with an unknown option|unknown option '--xml'|info a.m4a --xml
keys with an argument|keys|keys extra
chapters without a file|no FILE given|chapters --json
chapters with two actions|chapters takes one of|chapters a.m4a --remove --export x.txt
both JSON forms|give one of --json and --jsonl|info a.m4a --json --jsonl
covers --json with --extract|--extract writes the covers|covers a.m4a --json --extract d
chapters --export of two files|--export takes one FILE|chapters a.m4a b.m4a --export x.txt
chapters --export without its value|--export needs a value|chapters a.m4a --export
chapters --force without --export|--force goes with --export|chapters a.m4a --force
covers --extract without its value|--extract needs a value|covers a.m4a --extract
tag without a file|no FILE given|tag
tag with nothing to write|nothing to do|tag a.m4a
info with -j|-j goes with tag and with chapters --import, --every and --remove|info -j 2 a.m4a
keys with -j|-j goes with tag|-j keys
covers with -j|-j goes with tag|covers a.m4a -j
chapters listed with -j|-j goes with tag|chapters -j2 a.m4a --json
chapters exported with -j|-j goes with tag|chapters a.m4a -j --export x.txt
CASES

[ "$failures" = 0 ] || { echo "tool_info: $failures failures" >&2; exit 1; }
