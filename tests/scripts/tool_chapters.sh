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
# Titles with leading blanks, tabs, line breaks, control characters and
# backslashes export as escapes and import as they were; a backslash a
# hand-written list holds before anything else stays a backslash.
cp "$sample" "$work/odd.m4a"
"$tool" -q tag "$work/odd.m4a" --chapter "0:00:00=  two spaces" --chapter $'0:00:01=\ttab\tin' \
  --chapter $'0:00:02=two\nlines\r' --chapter $'0:00:02.5=\033[1m\177' --chapter '0:00:02.75=back\slash\n trail ' ||
  fail "writing the odd titles failed"
titles() { "$tool" chapters "$1" --json | jq -c '[.[0].chapters[].title]'; }
"$tool" chapters "$work/odd.m4a" --export "$work/odd.txt" || fail "--export of odd titles failed"
printf '%s\n' '00:00:00.000 \x20 two spaces' '00:00:01.000 \ttab\tin' '00:00:02.000 two\nlines\r' \
  '00:00:02.500 \x1b[1m\x7f' '00:00:02.750 back\\slash\\n trail ' | cmp -s - "$work/odd.txt" ||
  fail "odd titles export as $(cat -A "$work/odd.txt")"
cp "$sample" "$work/odd_copy.m4a"
"$tool" -q chapters "$work/odd_copy.m4a" --import "$work/odd.txt" || fail "--import of odd titles failed"
[ "$(titles "$work/odd_copy.m4a")" = "$(titles "$work/odd.m4a")" ] ||
  fail "odd titles import as $(titles "$work/odd_copy.m4a"), exported from $(titles "$work/odd.m4a")"
printf '0:00:00 AC\\DC\n0:00:01 ends in \\\n0:00:02 \\x00 \\xZZ\n' | "$tool" -q chapters "$work/odd_copy.m4a" --import - ||
  fail "--import of a hand-written list with backslashes failed"
[ "$(titles "$work/odd_copy.m4a")" = "$(jq -nc '["AC\\DC", "ends in \\", "\\x00 \\xZZ"]')" ] ||
  fail "a hand-written list with backslashes: $(titles "$work/odd_copy.m4a")"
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

# Cue sheets (INDEX 01 at 75 frames a second, the album's TITLE and INDEX 00
# not chapters) and the OGM form import as ffprobe then shows them; --every
# makes "Chapter N" from 0 to the end of each file.
cat >"$work/sheet.cue" <<'CUE'
REM GENRE Test
PERFORMER "Someone"
TITLE "The Album"
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    TITLE "Opening"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second part"
    INDEX 00 00:01:00
    INDEX 01 00:01:38
CUE
printf 'CHAPTER02=00:00:02.250\r\nCHAPTER02NAME=Two\r\nCHAPTER01=00:00:00.000\r\nCHAPTER01NAME=One\r\n' >"$work/ogm.txt"
while IFS='|' read -r list arguments want; do
  cp "$sample" "$work/forms.m4a"
  "$tool" -q chapters "$work/forms.m4a" $arguments 2>"$work/err" || fail "chapters $arguments: $(cat "$work/err")"
  [ "$(ffprobe_chapters "$work/forms.m4a")" = "$want" ] || fail "$list: ffprobe shows $(ffprobe_chapters "$work/forms.m4a")"
done <<CASES
cue sheet|--import $work/sheet.cue|[[0,"Opening"],[1507,"Second part"]]
OGM form|--import $work/ogm.txt|[[0,"One"],[2250,"Two"]]
every 1 s|--every 1|[[0,"Chapter 1"],[1000,"Chapter 2"],[2000,"Chapter 3"]]
every 0:00:01.5|--every 0:00:01.5|[[0,"Chapter 1"],[1500,"Chapter 2"]]
every 2s|--every 2s|[[0,"Chapter 1"],[2000,"Chapter 2"]]
every 5m|--every 5m|[[0,"Chapter 1"]]
every 1500ms|--every 1500ms|[[0,"Chapter 1"],[1500,"Chapter 2"]]
every 0.025m|--every 0.025m|[[0,"Chapter 1"],[1500,"Chapter 2"]]
CASES
# One unit at most, of those named: "1ms" is no minute, "2hs" no two hours.
for every in 0 -1 1x 0:00:00 "" 2hs 1sm 1mh 1.5ms s ms 1S 1.h " 1s" 1e3; do
  "$tool" chapters "$sample" --every "$every" >/dev/null 2>"$work/err"
  [ $? = 2 ] && grep -q "is not a duration above 0" "$work/err" || fail "--every '$every': $(cat "$work/err")"
done

# Several files: one list imported into each, listed under each name, and
# in JSON each with its file, a missing one as its error.
cp "$sample" "$work/one.m4a"
cp "$sample" "$work/two.m4a"
"$tool" chapters "$work/one.m4a" "$work/two.m4a" --import "$work/ogm.txt" >"$work/out" || fail "import into two failed"
[ "$(cat "$work/out")" = "$work/one.m4a: written
$work/two.m4a: written" ] || fail "import into two reports $(cat "$work/out")"
[ "$(ffprobe_chapters "$work/two.m4a")" = '[[0,"One"],[2250,"Two"]]' ] || fail "the second file lacks the list"
"$tool" chapters "$work/one.m4a" "$work/missing.m4a" "$work/two.m4a" --json >"$work/many.json" 2>/dev/null
[ $? = 1 ] || fail "chapters --json with a missing file did not exit 1"
jq -e --arg m "$work/missing.m4a" '[.[].file | sub(".*/"; "")] == ["one.m4a", "missing.m4a", "two.m4a"] and
  .[1].error == "no such file" and .[2].chapters == [{"title": "One", "start": 0, "duration": 2250},
  {"title": "Two", "start": 2250, "duration": (.[2].chapters[1].duration)}]' "$work/many.json" >/dev/null ||
  fail "chapters --json of several: $(jq -c . "$work/many.json")"
# One chapter shape for info and chapters.
[ "$("$tool" chapters "$work/two.m4a" --json | jq -c '.[0].chapters')" = "$("$tool" info "$work/two.m4a" --json | jq -c '.[0].chapters.list')" ] ||
  fail "chapters and info show a chapter differently"
"$tool" chapters "$work/one.m4a" "$work/two.m4a" | grep -c '^file: ' | grep -qx 2 || fail "text list of two files"
# --export keeps a file already there, unless --force.
printf 'mine\n' >"$work/kept.txt"
"$tool" chapters "$work/one.m4a" --export "$work/kept.txt" 2>"$work/err"
[ $? = 1 ] && grep -q "cannot write '$work/kept.txt': it exists (give --force" "$work/err" || fail "--export over a file: $(cat "$work/err")"
[ "$(cat "$work/kept.txt")" = mine ] || fail "--export without --force overwrote a file"
"$tool" chapters "$work/one.m4a" --export "$work/kept.txt" --force || fail "--export --force failed"
printf '00:00:00.000 One\n00:00:02.250 Two\n' | cmp -s - "$work/kept.txt" || fail "--export --force wrote $(cat "$work/kept.txt")"

# --remove: neither ffprobe nor mutagen sees a chapter; the audio is the same.
cp "$data/chapters_ffmpeg.m4a" "$work/remove.m4a"
"$tool" chapters "$work/remove.m4a" --remove >"$work/out" || fail "--remove failed"
grep -qx "$work/remove.m4a: chapters removed" "$work/out" || fail "--remove reports $(cat "$work/out")"
[ "$(ffprobe_chapters "$work/remove.m4a")" = '[]' ] || fail "ffprobe still sees $(ffprobe_chapters "$work/remove.m4a")"
/usr/bin/python3 -c 'import sys, mutagen.mp4 as m; sys.exit(len(m.MP4(sys.argv[1]).chapters or []))' "$work/remove.m4a" ||
  fail "mutagen still sees chapters"
"$tool" chapters "$work/remove.m4a" | grep -qx 'chapters: 0' || fail "the reader still sees chapters"
"$tool" chapters "$work/remove.m4a" --remove >"$work/out" || fail "--remove again failed"
grep -qx "$work/remove.m4a: unchanged" "$work/out" || fail "--remove of no chapters reports $(cat "$work/out")"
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
2|line 2: TRACK without INDEX 01|FILE "a.wav" WAVE\nTRACK 01 AUDIO\nTITLE "x"\n
2|line 1: TRACK without a TITLE|TRACK 01 AUDIO\nINDEX 01 00:00:00\n
2|line 3: 'INDEX 01 00:60:00': expected INDEX 01 mm:ss:ff|TRACK 01 AUDIO\nTITLE x\nINDEX 01 00:60:00\n
2|line 3: 'INDEX 01 00:00:75': expected INDEX 01 mm:ss:ff|TRACK 01 AUDIO\nTITLE x\nINDEX 01 00:00:75\n
2|line 1: CHAPTER01 without a title|CHAPTER01=00:00:00.000\n
2|CHAPTER02NAME without CHAPTER02=START|CHAPTER01=00:00:00.000\nCHAPTER01NAME=a\nCHAPTER02NAME=b\n
2|line 2: 'CHAPTER01X=1' is not CHAPTERnn=START|CHAPTER01=00:00:00.000\nCHAPTER01X=1\n
2|line 1: '1:30' is not a time|CHAPTER01=1:30\n
CASES
"$tool" chapters "$work/target.m4a" --import "$work/missing.txt" >/dev/null 2>"$work/err"
[ $? = 2 ] && grep -q "cannot read chapter list '$work/missing.txt': no such file" "$work/err" ||
  fail "import of a missing list: $(cat "$work/err")"
printf 'not mp4\n' >"$work/text.m4a"
for arguments in "--remove" "--import $work/list.txt" "--export $work/out.txt" ""; do
  "$tool" chapters "$work/text.m4a" $arguments >/dev/null 2>"$work/err"
  [ $? = 1 ] && grep -q "text.m4a.*not an MP4 file" "$work/err" || fail "chapters $arguments of a text file: $(cat "$work/err")"
  [ "$(cat "$work/text.m4a")" = "not mp4" ] || fail "chapters $arguments changed a text file"
done

[ "$failures" = 0 ] || { echo "tool_chapters: $failures failures" >&2; exit 1; }
