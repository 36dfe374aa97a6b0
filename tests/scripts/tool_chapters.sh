#!/usr/bin/env bash
# zelmp4 chapters and --chapter: every form of a start means what people mean
# by it (ffprobe agrees), a list exported and imported again is the same list,
# ffmpeg's metadata files import as ffmpeg wrote them, --remove leaves no
# chapters for ffprobe or mutagen, and a list that cannot be written as given
# is refused with the file unchanged.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
sample="$data/aac_faststart.m4a"
ffprobe_chapters() {
  ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of json "$1" |
    jq -c '[.chapters[] | [(.start_time | tonumber * 1000 | round), .tags.title]]'
}

# START as given | its ms
while IFS='|' read -r given ms; do
  cp "$sample" "$work/form.m4a"
  "$tool" -q tag "$work/form.m4a" --chapter 0:00:00=Start --chapter "$given=Case" 2>"$work/err" ||
    fail "--chapter $given refused: $(cat "$work/err")"
  got=$(ffprobe_chapters "$work/form.m4a")
  [ "$got" = "[[0,\"Start\"],[$ms,\"Case\"]]" ] || fail "--chapter $given: ffprobe shows $got, expected $ms ms"
done <<'CASES'
0:00:01|1000
0:00:01.5|1500
0:00:01.50|1500
0:00:01.500|1500
0:00:01.05|1050
0:00:01.005|1005
0:00:01:5|1005
0:00:01:050|1050
00:00:02.25|2250
CASES

# Export, then import into a file without chapters: the same list, also for
# titles with "=", spaces and UTF-8.
cp "$data/chapters_ffmpeg.m4a" "$work/source.m4a"
"$tool" -q tag "$work/source.m4a" --chapter 0:00:00=Intro --chapter "0:00:01.25=A = B  c" \
  --chapter "0:00:02.5=Schluss — Ende" || fail "writing the list to export failed"
"$tool" chapters "$work/source.m4a" --export "$work/list.txt" || fail "--export failed"
printf '00:00:00.000 Intro\n00:00:01.250 A = B  c\n00:00:02.500 Schluss — Ende\n' | cmp -s - "$work/list.txt" ||
  fail "exported list: $(cat "$work/list.txt")"
"$tool" chapters "$work/source.m4a" --export - | cmp -s - "$work/list.txt" || fail "--export - differs from the file"
cp "$sample" "$work/copy.m4a"
"$tool" chapters "$work/copy.m4a" --import "$work/list.txt" >"$work/out" 2>"$work/err" ||
  fail "--import failed: $(cat "$work/err")"
grep -qx "$work/copy.m4a: written" "$work/out" || fail "--import did not report the file: $(cat "$work/out")"
[ "$(ffprobe_chapters "$work/copy.m4a")" = "$(ffprobe_chapters "$work/source.m4a")" ] ||
  fail "imported list: $(ffprobe_chapters "$work/copy.m4a"), exported: $(ffprobe_chapters "$work/source.m4a")"
"$tool" chapters "$work/copy.m4a" --export - | cmp -s - "$work/list.txt" || fail "the imported list exports differently"
# From standard input, with CRLF line ends, a byte-order mark, comments and blank lines.
cp "$sample" "$work/stdin.m4a"
printf '\xef\xbb\xbf# made by hand\r\n0:00:00 First\r\n\r\n0:00:01.5\tSecond\r\n' |
  "$tool" -q chapters "$work/stdin.m4a" --import - || fail "--import - failed"
[ "$(ffprobe_chapters "$work/stdin.m4a")" = '[[0,"First"],[1500,"Second"]]' ] ||
  fail "list from standard input: $(ffprobe_chapters "$work/stdin.m4a")"

# ffmpeg's own metadata file of a file with chapters imports as its chapters;
# a TIMEBASE other than ms and an escaped title are read as ffmpeg reads them.
ffmpeg -nostdin -v error -i "$data/chapters_ffmpeg.m4a" -f ffmetadata "$work/ffmetadata.txt" ||
  fail "ffmpeg wrote no metadata file"
cp "$sample" "$work/from_ffmpeg.m4a"
"$tool" -q chapters "$work/from_ffmpeg.m4a" --import "$work/ffmetadata.txt" || fail "importing ffmpeg's file failed"
[ "$(ffprobe_chapters "$work/from_ffmpeg.m4a")" = "$(ffprobe_chapters "$data/chapters_ffmpeg.m4a")" ] ||
  fail "ffmetadata import: $(ffprobe_chapters "$work/from_ffmpeg.m4a")"
cat >"$work/escaped.txt" <<'META'
;FFMETADATA1
title=not a chapter
[CHAPTER]
TIMEBASE=1/44100
START=0
END=44100
title=One\=1\; \#first\\
[CHAPTER]
START=1750000000
title=Two \
lines
META
cp "$sample" "$work/escaped.m4a"
"$tool" -q chapters "$work/escaped.m4a" --import "$work/escaped.txt" 2>"$work/err" ||
  fail "importing an escaped metadata file: $(cat "$work/err")"
[ "$(ffprobe_chapters "$work/escaped.m4a")" = "$(jq -nc '[[0, "One=1; #first\\"], [1750, "Two \nlines"]]')" ] ||
  fail "escaped metadata: $(ffprobe_chapters "$work/escaped.m4a")"

# --remove: neither ffprobe nor mutagen sees a chapter; the audio is the same.
cp "$data/chapters_ffmpeg.m4a" "$work/remove.m4a"
"$tool" chapters "$work/remove.m4a" --remove >"$work/out" || fail "--remove failed"
grep -qx "$work/remove.m4a: chapters removed" "$work/out" || fail "--remove reports $(cat "$work/out")"
[ "$(ffprobe_chapters "$work/remove.m4a")" = '[]' ] || fail "ffprobe still sees $(ffprobe_chapters "$work/remove.m4a")"
/usr/bin/python3 -c 'import sys, mutagen.mp4 as m; sys.exit(len(m.MP4(sys.argv[1]).chapters or []))' "$work/remove.m4a" ||
  fail "mutagen still sees chapters"
"$tool" chapters "$work/remove.m4a" | grep -qx 'chapters: 0' || fail "the reader still sees chapters"
md5() { ffmpeg -nostdin -v error -i "$1" -map 0:a -c copy -f md5 - 2>/dev/null; }
[ "$(md5 "$work/remove.m4a")" = "$(md5 "$data/chapters_ffmpeg.m4a")" ] || fail "--remove changed the audio"

# Lists refused with exit 2 and the file unchanged; files that cannot be
# read or written with exit 1.
while IFS='|' read -r want message list; do
  printf '%b' "$list" >"$work/bad.txt"
  cp "$data/chapters_ffmpeg.m4a" "$work/target.m4a"
  "$tool" chapters "$work/target.m4a" --import "$work/bad.txt" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = "$want" ] || fail "import of '$list': exit $status, expected $want"
  grep -qF -- "$message" "$work/err" || fail "import of '$list': $(cat "$work/err")"
  cmp -s "$work/target.m4a" "$data/chapters_ffmpeg.m4a" || fail "import of '$list' changed the file"
done <<'CASES'
2|line 2: 'soon Later' does not start with a time|0:00:00 Intro\nsoon Later\n
2|line 1: '1:30 Short' does not start with a time|1:30 Short\n
2|line 1: the chapter at 0:00:01 has no title|0:00:01\n
2|no chapters in it|# nothing\n\n
2|is not before the end of the media|0:00:00 Intro\n0:00:09 Late\n
2|line 2: [CHAPTER] without START|;FFMETADATA1\n[CHAPTER]\ntitle=x\n
2|line 2: [CHAPTER] without a title|;FFMETADATA1\n[CHAPTER]\nSTART=0\n
2|line 3: TIMEBASE=1/0: expected N/M|;FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/0\nSTART=0\ntitle=x\n
2|line 3: START=-5: expected a count|;FFMETADATA1\n[CHAPTER]\nSTART=-5\ntitle=x\n
CASES
"$tool" chapters "$work/target.m4a" --import "$work/missing.txt" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "cannot read chapter list '$work/missing.txt': no such file" "$work/err" ||
  fail "import of a missing list: $(cat "$work/err")"
printf 'not mp4\n' >"$work/text.m4a"
for arguments in "--remove" "--import $work/list.txt" "--export $work/out.txt" ""; do
  "$tool" chapters "$work/text.m4a" $arguments >/dev/null 2>"$work/err"
  [ $? = 1 ] && grep -q "text.m4a.*not an MP4 file" "$work/err" || fail "chapters $arguments of a text file: $(cat "$work/err")"
  [ "$(cat "$work/text.m4a")" = "not mp4" ] || fail "chapters $arguments changed a text file"
done

[ "$failures" = 0 ] || { echo "tool_chapters: $failures failures" >&2; exit 1; }
