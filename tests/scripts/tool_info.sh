#!/usr/bin/env bash
# zelmp4 info and the command line: the JSON form keeps its names on every
# sample file, a file that is not MP4 gives exit 1 and a message, a wrong
# command line gives exit 2 and the usage text.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

top_names='["artworks","chapters","tags","tracks"]'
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
  jq -e "(keys == $top_names)
         and (.tags | keys == $tag_names)
         and (.tracks | length > 0)
         and all(.tracks[]; (keys == [\"duration\",\"id\",\"timescale\",\"type\"]) and .id > 0)
         and all(.artworks[]; (keys == [\"sha256\",\"size\",\"type\"])
                 and (.type | IN(\"jpeg\",\"png\",\"bmp\",\"gif\",\"other\"))
                 and (.sha256 | test(\"^[0-9a-f]{64}$\")))
         and (.chapters | keys == [\"kind\",\"list\"])
         and (.chapters.kind | IN(\"qt\",\"nero\",null))
         and ((.chapters.kind == null) == (.chapters.list | length == 0))
         and all(.chapters.list[]; keys == [\"duration\",\"start\",\"title\"])" \
    "$work/out.json" >/dev/null || fail "$name: JSON does not have the expected names: $(head -c 600 "$work/out.json")"
  # The media tracks agree with ffprobe's streams (a cover is no stream here).
  ours=$(jq -c '[.tracks[] | select(.type == "soun" or .type == "vide") | .timescale]' "$work/out.json")
  theirs=$(ffprobe -v error -show_entries stream=codec_type,time_base:stream_disposition=attached_pic \
    -of json "$file" | jq -c '[.streams[] | select(.codec_type == "audio" or .codec_type == "video")
      | select(.disposition.attached_pic != 1) | .time_base | ltrimstr("1/") | tonumber]')
  [ "$ours" = "$theirs" ] || fail "$name: media track time scales $ours, ffprobe says $theirs"
  "$tool" info "$file" >"$work/out.txt" 2>"$work/err" || fail "$name: text info failed"
  grep -q '^tracks: ' "$work/out.txt" || fail "$name: text info has no track list"
done
[ "$samples" -gt 0 ] || fail "no sample files in $data"

# Files that cannot be opened as MP4: exit 1, nothing on stdout, a message
# naming the file on stderr.
printf 'not an mp4 file at all\n' >"$work/text.m4a"
: >"$work/empty.m4a"
mkdir "$work/directory.m4a"
for file in "$work/missing.m4a" "$work/text.m4a" "$work/empty.m4a" "$work/directory.m4a" "$data/cover.jpg"; do
  for command in info chapters; do
      "$tool" "$command" "$file" --json >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 1 ] || fail "$command $file: exit $status, expected 1"
    [ ! -s "$work/out" ] || fail "$command $file: printed to stdout: $(cat "$work/out")"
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

# Wrong command lines: exit 2 with the usage text on stderr (stdout for --help).
while IFS='|' read -r description arguments; do
  eval "set -- $arguments"
  "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 2 ] || fail "$description: exit $status, expected 2"
  cat "$work/out" "$work/err" | grep -q 'zelmp4 tag FILE' || fail "$description: no usage text"
done <<'CASES'
no command|
unknown command|frobnicate x.m4a
help|--help
help after a command|tag a.m4a name=x --help
info without a file|info
info with two files|info a.m4a b.m4a
info with an unknown option|info a.m4a --xml
keys with an argument|keys extra
chapters without a file|chapters --json
tag without a file|tag
tag with nothing to write|tag a.m4a
CASES

[ "$failures" = 0 ] || { echo "tool_info: $failures failures" >&2; exit 1; }
