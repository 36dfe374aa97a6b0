#!/usr/bin/env bash
# zelmp4 tag, keys and chapters: what the tool writes through the exports is
# what zelmp4 info, the reader exports and ffprobe read back; a command line
# or file it refuses leaves the file byte for byte as it was.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
media_md5() { ffmpeg -nostdin -v error -i "$1" -map 0:a -c copy -f md5 - 2>/dev/null; }

sample="$data/aac_faststart.m4a"
cover="$data/cover.jpg"
cover_sha=$(sha256sum "$cover" | cut -d' ' -f1)
cover_size=$(stat -c %s "$cover")

# Tags, a cover and two chapters, read back by our info and by ffprobe.
file="$work/tagged.m4a"
cp "$sample" "$file"
"$tool" tag "$file" name="Morning Walk" ARTIST="The Demo Band" album="Sample Sessions" \
  album_artist="Various" comment="a = b" composer="Ann" group="Set A" created=2024-05-01 \
  tool="enc 1.0" encoder="Encoder Person" tracknum=3/12 disk=1/2 tempo=96 genre=jazz \
  compilation=yes gapless=no \
  --cover "$cover" --chapter 0:00:00.000=Intro --chapter 0:00:02.500="Theme = main" >/dev/null 2>"$work/err" ||
  fail "tag failed: $(cat "$work/err")"
# One file gives a list of one entry, as several give one entry each.
"$tool" info "$file" --json >"$work/info.json" || fail "info after tag failed"
jq -e --arg file "$file" 'length == 1 and .[0].file == $file' "$work/info.json" >/dev/null ||
  fail "info --json of one file: $(head -c 200 "$work/info.json")"
expected_tags='{"name":"Morning Walk","artist":"The Demo Band","albumArtist":"Various","album":"Sample Sessions",
  "grouping":"Set A","composer":"Ann","comments":"a = b","genre":"Jazz","releaseDate":"2024-05-01",
  "encodingTool":"enc 1.0","encodedBy":"Encoder Person","track":[3,12],"disk":[1,2],"tempo":96,
  "genreType":9,"genreID":null,"compilation":true,"gapless":false}'
jq -e --argjson want "$expected_tags" '.[0].tags == $want' "$work/info.json" >/dev/null ||
  fail "tags read back: $(jq -c '.[0].tags' "$work/info.json")"
jq -e --arg sha "$cover_sha" --argjson size "$cover_size" \
  '.[0].artworks == [{"size": $size, "type": "jpeg", "sha256": $sha}]' "$work/info.json" >/dev/null ||
  fail "artworks read back: $(jq -c '.[0].artworks' "$work/info.json")"
# The last chapter ends where players end the audio: ffprobe's length of the
# untouched sample (its edit list applied, not the media's encoder priming).
length_ms=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$sample" | awk '{print int($1 * 1000 + 0.5)}')
jq -e --argjson length "$length_ms" '.[0].chapters == {"kind": "qt", "list": [
    {"title": "Intro", "start": 0, "duration": 2500},
    {"title": "Theme = main", "start": 2500, "duration": ($length - 2500)}]}' "$work/info.json" >/dev/null ||
  fail "chapters read back: $(jq -c '.[0].chapters' "$work/info.json")"

"$tool" chapters "$file" --json >"$work/chapters.json" || fail "chapters --json failed"
# The reader exports give the list as info gives it, in the same shape.
jq -e --slurpfile info "$work/info.json" '.[0].chapters == $info[0][0].chapters.list' \
  "$work/chapters.json" >/dev/null || fail "reader exports give $(jq -c . "$work/chapters.json")"
"$tool" chapters "$file" | grep -q '^  2\. 0:00:02\.500  Theme = main$' || fail "text chapter list"

ffprobe -v error -show_entries format_tags:chapter=start_time:chapter_tags=title -of json "$file" >"$work/ffprobe.json"
jq -e '.format.tags | .title == "Morning Walk" and .artist == "The Demo Band" and .album == "Sample Sessions"
         and .album_artist == "Various" and .composer == "Ann" and .comment == "a = b" and .genre == "Jazz"
         and .track == "3/12" and .disc == "1/2" and .date == "2024-05-01"' "$work/ffprobe.json" >/dev/null ||
  fail "ffprobe tags: $(jq -c .format.tags "$work/ffprobe.json")"
jq -e '[.chapters[] | [(.start_time | tonumber), .tags.title]] == [[0, "Intro"], [2.5, "Theme = main"]]' \
  "$work/ffprobe.json" >/dev/null || fail "ffprobe chapters: $(jq -c .chapters "$work/ffprobe.json")"
[ "$(media_md5 "$file")" = "$(media_md5 "$sample")" ] || fail "the audio changed"

# cover=IMAGE names an image file, as --cover does; it replaces the first artwork.
"$tool" tag "$file" cover="$cover" >/dev/null || fail "tag cover= failed"
"$tool" info "$file" --json | jq -e --arg sha "$cover_sha" '[.[0].artworks[].sha256] == [$sha]' >/dev/null ||
  fail "cover= did not store the image file"

# keys lists the eighteen keys that write an item, each with the form of its
# value, and tag accepts each of them in that form.
"$tool" keys >"$work/keys" || fail "keys failed"
grep -q '^track ' "$work/keys" && fail "keys lists 'track', which writes nothing"
"$tool" keys --json >"$work/keys.json" || fail "keys --json failed"
[ "$(jq -r '.[].key' "$work/keys.json")" = "$(cut -d' ' -f1 "$work/keys")" ] &&
  jq -e '.[] | select(.key == "name") == {"key": "name", "codes": ["©nam"], "form": "any text", "aliases": ["title", "song"]}' \
    "$work/keys.json" >/dev/null || fail "keys --json: $(jq -c '.[0:3]' "$work/keys.json")"
every_key=()
while read -r key rest; do
  case $rest in
    *IMAGE*) every_key+=("$key=$cover") ;;
    *"yes or no"*) every_key+=("$key=yes") ;;
    *"music, audiobook"*) every_key+=("$key=audiobook") ;;
    *"none, clean"*) every_key+=("$key=clean") ;;
    *"N or N/M"* | *" N ("*) every_key+=("$key=7") ;;
    *UTF-8*) every_key+=("----:org.example:$key=some text") ;;
    *) every_key+=("$key=some text") ;;
  esac
done <"$work/keys"
[ ${#every_key[@]} -gt 40 ] || fail "keys lists only ${#every_key[@]} keys"
cp "$sample" "$work/every.m4a"
"$tool" tag "$work/every.m4a" "${every_key[@]}" >/dev/null 2>"$work/err" ||
  fail "a listed key was refused: $(cat "$work/err")"

# Several files in one run, each reported on its own line; one that cannot be
# edited fails alone (exit 1) and the others are written.
cp "$sample" "$work/one.m4a"
cp "$data/aac_moov_end.m4a" "$work/two.m4a"
"$tool" tag "$work/one.m4a" "$work/missing.m4a" "$work/two.m4a" artist="Both" tracknum=2/5 >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "several files with one missing: exit $status"
printf '%s: written\n' "$work/one.m4a" "$work/two.m4a" | cmp -s - "$work/out" || fail "several files report $(cat "$work/out")"
grep -qx "zelmp4: $work/missing.m4a: could not be written: no such file" "$work/err" ||
  fail "the missing file is reported as $(cat "$work/err")"
for each in one two; do
  /usr/bin/python3 -c 'import sys, mutagen.mp4 as m; t = m.MP4(sys.argv[1]).tags
sys.exit(t["\xa9ART"] != ["Both"] or t["trkn"] != [(2, 5)])' "$work/$each.m4a" || fail "$each.m4a not tagged"
done
# "written" and "unchanged" say whether the save wrote, not whether the
# file's times moved: edits of the same size follow one another at once (on
# Windows within one step of the file's clock), and a file that already
# holds the value keeps every byte.
cp "$sample" "$work/again.m4a"
while IFS='|' read -r value want; do
  before=$(md5sum <"$work/again.m4a")
  got=$("$tool" tag "$work/again.m4a" artist="$value")
  [ "$got" = "$work/again.m4a: $want" ] || fail "artist=$value after the edit before: $got"
  after=$(md5sum <"$work/again.m4a")
  if [ "$want" = written ]; then
    [ "$after" != "$before" ] || fail "artist=$value said written and left the bytes as they were"
  else
    [ "$after" = "$before" ] || fail "artist=$value said unchanged and changed the file"
  fi
done <<'CASES'
One|written
Two|written
Two|unchanged
Six|written
CASES

# -q prints nothing on success, -v the plan; "--" lets a FILE begin with "-".
cp "$sample" "$work/-dash.m4a"
(cd "$work" && "$tool" tag -q name=Dash -- -dash.m4a) >"$work/out" 2>&1 || fail "tag -- -dash.m4a: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "-q printed $(cat "$work/out")"
"$tool" info "$work/-dash.m4a" --json | jq -e '.[0].tags.name == "Dash"' >/dev/null || fail "the file after -- not written"
"$tool" -v tag "$work/-dash.m4a" --remove name comment=c --chapter 0:00:01.5=X >"$work/out"
grep -qx '  remove name' "$work/out" && grep -qx '  set comment=c' "$work/out" &&
  grep -qx '  chapter 0:00:01.500 X' "$work/out" || fail "-v shows $(cat "$work/out")"
# A glob that matches a file name with '=': before "--" an operand that
# reads as KEY=VALUE and names a file is refused, wherever it stands, and
# nothing is written; after "--" every operand is a FILE.
# exit | arguments in a folder of "01 Intro.m4a" and "year=2020 Remaster.m4a" | genre of each after
mkdir "$work/glob"
while IFS='|' read -r want arguments genres; do
  cp "$sample" "$work/glob/01 Intro.m4a"
  cp "$sample" "$work/glob/year=2020 Remaster.m4a"
  (cd "$work/glob" && eval "exec \"\$tool\" tag $arguments") >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = "$want" ] || fail "tag $arguments: exit $status, expected $want: $(cat "$work/err")"
  [ "$want" != 2 ] || [ "$(wc -l <"$work/err")" = 1 ] || fail "tag $arguments: $(cat "$work/err")"
  got=$(for f in "$work/glob/"*.m4a; do "$tool" info "$f" --json | jq -c '[.[0].tags.genreType, .[0].tags.releaseDate]'; done | tr '\n' ' ')
  [ "$got" = "$genres" ] || fail "tag $arguments: genre, year of each file: $got"
done <<'CASES'
2|*.m4a genre=Jazz|[null,null] [null,null] 
2|"year=2020 Remaster.m4a" "01 Intro.m4a" genre=Jazz|[null,null] [null,null] 
0|genre=Jazz -- *.m4a|[9,null] [9,null] 
0|./*.m4a genre=Jazz|[9,null] [9,null] 
2|-- *.m4a genre=Jazz|[null,null] [null,null] 
CASES
(cd "$work/glob" && "$tool" tag *.m4a genre=Jazz) >/dev/null 2>"$work/err"
grep -qxF "zelmp4: 'year=2020 Remaster.m4a' is a file and reads as KEY=VALUE: put the files after --, or write \
./year=2020 Remaster.m4a; see zelmp4 --help" "$work/err" || fail "an ambiguous operand: $(cat "$work/err")"

# A file named twice (again, as ./NAME, by a link or a hard link) is edited
# once by each command that edits: a second --add-cover would add the cover
# again. Each further name gets one line saying so.
ln -s twice.m4a "$work/twice_link.m4a"
cp "$data/aac_moov_end.m4a" "$work/twice.m4a"
ln "$work/twice.m4a" "$work/twice_hard.m4a"
printf '0:00:00 One\n0:00:01 Two\n' >"$work/twice.txt"
names=("$work/twice.m4a" "$work/./twice.m4a" "$work/twice_link.m4a" "$work/twice_hard.m4a")
while IFS='|' read -r command arguments covers; do
  cp "$data/aac_moov_end.m4a" "$work/twice.m4a"  # the same inode: the links stay
  eval "set -- $arguments"
  "$tool" $command "${names[@]}" "$@" >"$work/out" 2>"$work/err" || fail "$command named twice: $(cat "$work/err")"
  [ "$(grep -c "^$work/.*: the same file as $work/twice.m4a, edited once\$" "$work/out")" = 3 ] &&
    [ "$(grep -vc 'edited once' "$work/out")" = 1 ] || fail "$command named twice reports $(cat "$work/out")"
  [ "$("$tool" info "$work/twice.m4a" --json | jq '.[0].artworks | length')" = "$covers" ] ||
    fail "$command named twice: $("$tool" info "$work/twice.m4a" --json | jq -c '.[0].artworks')"
done <<CASES
tag|--add-cover $cover name=x|1
chapters|--import $work/twice.txt|0
chapters|--every 1|0
chapters|--remove|0
CASES

# Removals, by key, item code or freeform name, judged by what mutagen no
# longer shows; every other item stays as it was, and the audio is unchanged.
cp "$data/tagged_cover.m4a" "$work/full.m4a"
/usr/bin/python3 - "$work/full.m4a" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4FreeForm
f = MP4(sys.argv[1])
f['soar'] = ['Sort Artist']
f['----:com.example:MOOD'] = [MP4FreeForm(b'calm')]
f['tmpo'] = [120]
f['cpil'] = True
f.save()
PY
modelled='["\u00a9nam","\u00a9ART","\u00a9alb","\u00a9gen","trkn","disk","\u00a9day","covr","\u00a9cmt","tmpo","cpil"]'
kept='["----:com.example:MOOD","soar"]'
everything=$(jq -nc --argjson a "$modelled" --argjson b "$kept" '$a + $b')
mutagen_keys() { /usr/bin/python3 -c 'import json, sys, mutagen.mp4 as m
print(json.dumps(sorted(m.MP4(sys.argv[1]).tags.keys())))' "$1" | jq -c .; }
# arguments | the items that go | what is set afterwards (JSON, mutagen's view)
while IFS='|' read -r arguments gone set; do
  cp "$work/full.m4a" "$work/removed.m4a"
  eval "set -- $arguments"
  "$tool" -q tag "$work/removed.m4a" "$@" 2>"$work/err" || fail "tag $arguments failed: $(cat "$work/err")"
  want=$(jq -nc --argjson all "$modelled" --argjson kept "$kept" --argjson gone "$gone" --argjson set "$set" \
    '(($all + $kept - $gone) + ($set | keys)) | unique | sort')
  [ "$(mutagen_keys "$work/removed.m4a")" = "$want" ] ||
    fail "tag $arguments leaves $(mutagen_keys "$work/removed.m4a"), expected $want"
  for key in $(jq -r --argjson set "$set" '$set | keys[]' <<<null); do
    value=$(/usr/bin/python3 -c 'import json, sys, mutagen.mp4 as m
v = m.MP4(sys.argv[1]).tags[sys.argv[2]]
print(json.dumps([bytes(x).hex() if isinstance(x, bytes) else x for x in v]))' "$work/removed.m4a" "$key" | jq -c .)
    [ "$value" = "$(jq -c --argjson set "$set" --arg key "$key" '$set[$key]' <<<null)" ] ||
      fail "tag $arguments: $key is $value"
  done
  [ "$(media_md5 "$work/removed.m4a")" = "$(media_md5 "$work/full.m4a")" ] || fail "tag $arguments changed the audio"
done <<CASES
--remove artist --remove tracknum|["\u00a9ART","trkn"]|{}
--remove GENRE|["\u00a9gen"]|{}
--remove tempo --remove compilation|["tmpo","cpil"]|{}
--remove cover|["covr"]|{}
--remove-covers|["covr"]|{}
--remove-covers --cover $data/cover.png|[]|{"covr":["$(xxd -p "$data/cover.png" | tr -d '\n')"]}
--remove soar --remove com.example:MOOD|$kept|{}
--remove ©cmt --remove ----:com.example:MOOD|["\u00a9cmt","----:com.example:MOOD"]|{}
--remove com.example:mood --remove org.example:MOOD --remove cprt|[]|{}
--remove ----|["----:com.example:MOOD"]|{}
--remove-all|$everything|{}
--remove-all artist=New --chapter 0:00:00=Only|$everything|{"\u00a9ART":["New"]}
--remove artist artist=Again|[]|{"\u00a9ART":["Again"]}
CASES
# --remove-all keeps the chapters, which are no items.
cp "$data/chapters_ffmpeg.m4a" "$work/chaptered.m4a"
/usr/bin/python3 -c 'import sys, mutagen.mp4 as m; f = m.MP4(sys.argv[1]); f["soar"] = ["S"]; f["\xa9lyr"] = ["L"]; f.save()' \
  "$work/chaptered.m4a"
chapter_titles() { ffprobe -v error -show_entries chapter_tags=title -of csv=p=0 "$1"; }
"$tool" -q tag "$work/chaptered.m4a" --remove-all || fail "--remove-all of a file with chapters failed"
[ "$(mutagen_keys "$work/chaptered.m4a")" = '[]' ] || fail "--remove-all leaves $(mutagen_keys "$work/chaptered.m4a")"
[ -n "$(chapter_titles "$work/chaptered.m4a")" ] &&
  [ "$(chapter_titles "$work/chaptered.m4a")" = "$(chapter_titles "$data/chapters_ffmpeg.m4a")" ] ||
  fail "--remove-all changed the chapters: $(chapter_titles "$work/chaptered.m4a" | tr '\n' ' ')"
[ "$(media_md5 "$work/chaptered.m4a")" = "$(media_md5 "$data/chapters_ffmpeg.m4a")" ] || fail "--remove-all changed the audio"
# Removing what a file does not hold writes nothing.
cp "$sample" "$work/bare.m4a"
"$tool" -q tag "$work/bare.m4a" --remove-all || fail "--remove-all of a file without tags failed"
cmp -s "$sample" "$work/bare.m4a" || fail "--remove-all of a file without tags changed its bytes"
# A genre stored as a number goes as well.
cp "$sample" "$work/genre.m4a"
"$tool" -q tag "$work/genre.m4a" genre=rock && "$tool" -q tag "$work/genre.m4a" --remove genre ||
  fail "removing a genre number failed"
[ "$(mutagen_keys "$work/genre.m4a")" = '[]' ] || fail "a genre number stays: $(mutagen_keys "$work/genre.m4a")"

# A write the file system refuses (here: the file may not grow) is reported as a
# failure, whichever kind of edit needed the room. The long text fits a Windows
# command line (32767 characters).
long_text=$(head -c 30000 /dev/zero | tr '\0' t)
{ cat "$cover"; head -c 60000 /dev/zero; } >"$work/big_cover.jpg"
many_chapters=()
for i in $(seq 1 60); do many_chapters+=(--chapter "$(printf '0:00:%02d.%03d' $((i * 40 / 1000)) $((i * 40 % 1000)))=$i ${long_text:0:1000}"); done
limit_kib=$(( ($(stat -c %s "$sample") + 1023) / 1024 ))
tag_without_room() {
  local what=$1
  shift
  cp "$sample" "$work/limited.m4a"
  # SIGXFSZ keeps its default action, which would end the tool (exit 153).
  (ulimit -f "$limit_kib"; exec "$tool" tag "$work/limited.m4a" "$@") >/dev/null 2>"$work/err"
  local status=$?
  [ "$status" = 1 ] || fail "$what that cannot be written: exit $status, expected 1"
  grep -q "limited.m4a: could not be written: the file would pass the process's file-size limit" "$work/err" ||
    fail "$what that cannot be written: $(cat "$work/err")"
}
# Windows has no limit on the size of a process's files.
if ! on_windows; then
  tag_without_room "a text" name=short comment="$long_text"
  tag_without_room "a cover" --cover "$work/big_cover.jpg"
  tag_without_room "chapters" "${many_chapters[@]}"
fi
# A full disk (a small tmpfs, which only root can mount; skipped otherwise):
# the cause is named and the file keeps its bytes.
mkdir "$work/small"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=256k tmpfs "$work/small" 2>/dev/null; then
  trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
  cp "$sample" "$work/small/full.m4a"
  head -c 1M /dev/zero >"$work/small/filler" 2>/dev/null
  "$tool" tag "$work/small/full.m4a" comment="$long_text" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "a full disk: exit $status"
  grep -q 'full.m4a: could not be written: the disk is full' "$work/err" || fail "a full disk: $(cat "$work/err")"
  cmp -s "$sample" "$work/small/full.m4a" || fail "a full disk changed the file"
  umount "$work/small"
else
  echo "note: no tmpfs could be mounted; the full-disk case is not run" >&2
fi
# A fragmented file with nothing before its first fragment is written anew
# beside itself; with a second hard link it may not be replaced, so its
# layout leaves no room and the library refuses it: no disk or size limit is
# blamed, and the file keeps its bytes.
ffmpeg -nostdin -v error -i "$sample" -c copy -movflags frag_keyframe+empty_moov "$work/fragmented.m4a"
cp "$work/fragmented.m4a" "$work/rewritten.m4a"
"$tool" tag "$work/rewritten.m4a" comment="$long_text" >/dev/null 2>"$work/err" ||
  fail "a fragmented file: $(cat "$work/err")"
ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$work/rewritten.m4a" |
  grep -qF "$long_text" || fail "a fragmented file: ffprobe does not read the new comment"
ln "$work/fragmented.m4a" "$work/fragmented_link.m4a"
cp "$work/fragmented.m4a" "$work/before_fragmented"
"$tool" tag "$work/fragmented.m4a" comment="$long_text" >/dev/null 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "a file without room: exit $status"
grep -q "fragmented.m4a: could not be written: no room for the new metadata in the file's layout" "$work/err" ||
  fail "a file without room: $(cat "$work/err")"
cmp -s "$work/before_fragmented" "$work/fragmented.m4a" || fail "a file without room changed"
# The read-back knows what a good write looks like: a list that does not start
# at 0 reads back from 0.
cp "$sample" "$work/late.m4a"
"$tool" tag "$work/late.m4a" --chapter 0:00:01=Late >/dev/null 2>"$work/err" ||
  fail "a list not starting at 0 was refused: $(cat "$work/err")"
"$tool" chapters "$work/late.m4a" --json | jq -e '[.[0].chapters[] | [.title, .start]] == [["Late", 0]]' >/dev/null ||
  fail "a list not starting at 0 reads back as $("$tool" chapters "$work/late.m4a" --json | jq -c .)"
# A file that is not an image is no cover, the edited file itself included.
cp "$sample" "$work/self.m4a"
"$tool" tag "$work/self.m4a" --cover "$work/self.m4a" >/dev/null 2>"$work/err"
[ $? = 2 ] && grep -q "is not a JPEG, PNG, BMP, GIF or WebP image" "$work/err" ||
  fail "a file as its own cover: $(cat "$work/err")"
cmp -s "$work/self.m4a" "$sample" || fail "a refused cover changed the file"

# A file another process holds open for editing (an exclusive lock on the
# editors' byte, 2^63 - 2, as the container layer takes for an edit):
# reported as such, the file untouched. A layer that takes no such lock edits
# the file; then there is nothing to see.
cp "$sample" "$work/locked.m4a"
/usr/bin/python3 -c '
import fcntl, sys, time
with open(sys.argv[1], "r+b") as f:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 2**63 - 2)
    open(sys.argv[2], "w").close()
    time.sleep(60)
' "$work/locked.m4a" "$work/locked.ready" &
holder=$!
for _ in $(seq 50); do [ -e "$work/locked.ready" ] && break; sleep 0.1; done
"$tool" tag "$work/locked.m4a" name=x >/dev/null 2>"$work/err"
status=$?
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
if [ "$status" = 0 ]; then
  echo "note: the container layer takes no lock; the locked-file case is not run" >&2
else
  [ "$status" = 1 ] || fail "a locked file: exit $status"
  grep -q 'locked.m4a: could not be written: being edited by another process' "$work/err" ||
    fail "a locked file: $(cat "$work/err")"
  cmp -s "$sample" "$work/locked.m4a" || fail "a locked file changed"
fi

# Refusals: the exit status, a message naming the cause, and the file byte for
# byte as it was (a missing file not created). Exit 2 for a command line, a
# value of the wrong form or an input file (cover, lyrics) that cannot be
# read, 1 for a FILE that cannot be read or edited.
printf 'plain text\n' >"$work/text.m4a"
cp "$cover" "$work/image.jpg"
# Cut short in its media; and with the first moov child's size raised past its parent.
head -c 5000 "$sample" >"$work/truncated.m4a"
cp "$sample" "$work/broken.m4a"
printf '\377\377' | dd of="$work/broken.m4a" bs=1 seek=$(($(grep -abo moov "$sample" | head -1 | cut -d: -f1) + 4)) conv=notrunc status=none
mkdir "$work/folder.m4a"
past_end=$(printf '0:00:%02d.%03d' $((length_ms / 1000)) $((length_ms % 1000)))
while IFS='|' read -r want target message arguments; do
  target=${target//@SAMPLE@/$work/refused.m4a}
  target=${target//@WORK@/$work}
  cp "$sample" "$work/refused.m4a"
  [ -f "$target" ] && cp "$target" "$work/before"
  eval "set -- $arguments"
  "$tool" tag "$target" "$@" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = "$want" ] || fail "tag $target $arguments: exit $status, expected $want"
  grep -qF -- "$message" "$work/err" || fail "tag $target $arguments: message $(head -1 "$work/err")"
  if [ -f "$work/before" ]; then
    cmp -s "$work/before" "$target" || fail "tag $target $arguments changed the file"
    rm -f "$work/before"
  elif [ -e "$target" ] && [ ! -d "$target" ]; then
    fail "tag $target $arguments created the file"
  fi
done <<CASES
2|@SAMPLE@|'titel' is not an accepted key (see zelmp4 keys); did you mean title? See zelmp4 --help|titel=x
2|@SAMPLE@|did you mean title? See zelmp4 --help|tittle=x
2|@SAMPLE@|did you mean album_artist? See zelmp4 --help|album_artst=x
2|@SAMPLE@|did you mean albumartist? See zelmp4 --help|albumartst=x
2|@SAMPLE@|not an accepted key (see zelmp4 keys)|xyzzy=x
2|@SAMPLE@|did you mean artist?|artistic=x
2|@SAMPLE@|key 'track' writes no item|track=x
2|@SAMPLE@|tracknum=abc: expected a number N or a pair N/M|tracknum=abc
2|@SAMPLE@|expected a number N or a pair N/M|tracknum=3/
2|@SAMPLE@|expected a number N or a pair N/M|"tracknum= 3"
2|@SAMPLE@|expected a number N or a pair N/M|disk=1/70000
2|@SAMPLE@|tempo=fast: expected a whole number|tempo=fast
2|@SAMPLE@|expected a whole number|tempo=120bpm
2|@SAMPLE@|compilation=maybe: expected yes or no|compilation=maybe
2|@SAMPLE@|expected yes or no|compilation=true
2|@SAMPLE@|gapless=1: expected yes or no|gapless=1
2|@SAMPLE@|genre=18: expected a genre name|genre=18
2|@SAMPLE@|expected a genre name|"genre=(17)"
2|@SAMPLE@|key 'track' writes no item|--remove track
2|@SAMPLE@|did you mean sortartist?|--remove sortartst
2|@SAMPLE@|media_kind=audiobok: expected music, audiobook|stik=audiobok
2|@SAMPLE@|rating=mild: expected none, clean, explicit|rating=mild
2|@SAMPLE@|expected a whole number 0 to 4294967295|tv_season=-1
2|@SAMPLE@|expected a whole number 0 to 65535|movement_number=70000
2|@SAMPLE@|podcast=maybe: expected yes or no|pcst=maybe
2|@SAMPLE@|give a value (--remove sort_name removes the item)|sort_name=
2|@SAMPLE@|lyrics=@/nonexistent/lyrics.txt: cannot read '/nonexistent/lyrics.txt': no such file|lyrics=@/nonexistent/lyrics.txt
2|@SAMPLE@|lyrics=@/dev/zero: cannot read '/dev/zero': |lyrics=@/dev/zero
2|@SAMPLE@|is not ----:MEAN:NAME|----:nomean=x
2|@SAMPLE@|also takes a four-character item code|--remove abc
2|@SAMPLE@|also takes a four-character item code|--remove com.example:
2|@SAMPLE@|did you mean tempo? See zelmp4 --help|--remove Temp
2|@SAMPLE@|'01:30' is not h:m:s|name=ok --chapter 01:30=Short
2|@SAMPLE@|'0:00:01.5000' is not h:m:s|name=ok --chapter 0:00:01.5000=Long
2|@SAMPLE@|'0:60:00' is not h:m:s|name=ok --chapter 0:60:00=Minutes
2|@SAMPLE@|'1193:02:47.296' is not h:m:s|name=ok --chapter 1193:02:47.296=Beyond
2|@SAMPLE@|has no title|name=ok --chapter 0:00:01=
2|@SAMPLE@|is not before the end of the media|name=ok --chapter 0:00:00=A --chapter 0:00:09=B
2|@SAMPLE@|chapter start $past_end is not before the end|name=ok --chapter $past_end=AtTheEnd
2|@SAMPLE@|--chapter needs a value|name=ok --chapter
2|@SAMPLE@|unknown option '--frobnicate'|name=ok --frobnicate
2|@SAMPLE@|nothing to do|
2|@SAMPLE@|cannot read cover image '$work/missing.jpg': no such file|name=ok --cover $work/missing.jpg
2|@SAMPLE@|cannot read cover image|name=ok --cover $work/folder.m4a
2|@SAMPLE@|cannot read cover image '$work/missing.jpg': no such file|--add-cover $work/missing.jpg
2|@SAMPLE@|is not a JPEG, PNG, BMP, GIF or WebP image|--add-cover $work/text.m4a
2|@SAMPLE@|is not a JPEG, PNG, BMP, GIF or WebP image|cover=$sample
2|@SAMPLE@|the first cover is given twice|--cover $cover --cover $data/cover.png
2|@SAMPLE@|the first cover is given twice|cover=$cover --cover $data/cover.png
2|@SAMPLE@|--tags-from is given twice|--tags-from $data/tagged_cover.m4a --tags-from $sample
2|@SAMPLE@|--chapters-from is given twice|--chapters-from $data/chapters_ffmpeg.m4a --chapters-from $sample
1|@WORK@/missing.m4a|missing.m4a: could not be written: no such file|name=x
1|@WORK@/text.m4a|text.m4a: could not be written: not an MP4 file|name=x
1|@WORK@/folder.m4a|folder.m4a: could not be written: is a directory|name=x
1|@WORK@/image.jpg|image.jpg: could not be written: not an MP4 file|name=x
1|@WORK@/truncated.m4a|truncated.m4a: could not be written: truncated: boxes or samples run past the end of the file|name=x
1|@WORK@/broken.m4a|broken.m4a: could not be written: broken structure: a box or table does not fit where it lies|name=x
1|@WORK@/missing.m4a|missing.m4a: could not be written: no such file|--remove-all
CASES

# A file that may not be written: as a user other than its owner (not under
# wine, whose prefix is its user's alone).
if ! on_windows; then
  cp "$sample" "$work/theirs.m4a"
  chmod 755 "$work"
  chmod 644 "$work/theirs.m4a"
  if [ "$(id -u)" = 0 ]; then
    as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    chmod 444 "$work/theirs.m4a"
    as_other=()
  fi
  "${as_other[@]}" "$tool" tag "$work/theirs.m4a" name=x >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "a file that may not be written: exit $status"
  grep -q 'theirs.m4a: could not be written: permission denied' "$work/err" ||
    fail "a file that may not be written: $(cat "$work/err")"
  cmp -s "$sample" "$work/theirs.m4a" || fail "a file that may not be written changed"
fi

# Through a link, in place and by a new file beside the one it names: the
# link stays a link, and the file it names holds the edit. Under wine a Unix
# link is no Windows link but the file itself, so only the edit in place
# means something there.
mkdir "$work/music"
shapes=("in place:$data/aac_moov_end.m4a")
on_windows || shapes+=("by a rewrite:$sample")
for shape in "${shapes[@]}"; do
  what=${shape%%:*}
  cp "${shape#*:}" "$work/music/real.m4a"
  ln -sfn music/real.m4a "$work/link.m4a"
  "$tool" tag "$work/link.m4a" comment="$long_text" >/dev/null 2>"$work/err" || fail "a link, $what: $(cat "$work/err")"
  [ -L "$work/link.m4a" ] && [ "$(readlink "$work/link.m4a")" = music/real.m4a ] ||
    fail "a link, $what: the link is no longer a link to music/real.m4a"
  ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$work/music/real.m4a" |
    grep -qF "$long_text" || fail "a link, $what: the file it names lacks the new comment"
  [ "$(ls -A "$work/music")" = real.m4a ] || fail "a link, $what: left $(ls -A "$work/music")"
done

# A faststart file that may not be written anew beside itself takes its new
# metadata after the media, and the tool says why in one warning line.
mkdir "$work/shared"
chmod 777 "$work/shared"
faststart_given_up() {
  local what=$1 file=$2 why=$3
  shift 3
  "$@" "$tool" tag "$file" comment="$long_text" >/dev/null 2>"$work/err" || fail "$what: $(cat "$work/err")"
  [ "$(grep -c . "$work/err")" = 1 ] &&
    grep -qF "$file: warning: faststart given up, the metadata now follows the media: $why" "$work/err" ||
    fail "$what: $(cat "$work/err")"
  ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$file" | grep -qF "$long_text" ||
    fail "$what: ffprobe does not read the new comment"
}
cp "$sample" "$work/shared/linked.m4a"
ln "$work/shared/linked.m4a" "$work/shared/second_name.m4a"
faststart_given_up "a second hard link" "$work/shared/linked.m4a" "the file has a second hard link"
if [ "$(id -u)" = 0 ] && ! on_windows; then
  # Root's file, writable by all, edited by nobody in a folder anyone may write.
  cp "$sample" "$work/shared/roots.m4a"
  chmod 666 "$work/shared/roots.m4a"
  faststart_given_up "another user's file" "$work/shared/roots.m4a" \
    "a new copy could not keep the file's owner, group and permissions" "${as_other[@]}"
  [ "$(stat -c %U "$work/shared/roots.m4a")" = root ] || fail "another user's file changed hands"
fi

# As the exports' editor writes them: "N" sets the number and keeps the
# file's total, a key of the same item given again wins, and the items a
# file lacks follow the others in the editor's order, whatever the order
# on the command line.
cp "$data/tagged_cover.m4a" "$work/numbers.m4a"
"$tool" -q tag "$work/numbers.m4a" tracknum=7 disk=1/4 disk=3 gapless=yes tempo=90 album_artist=AA \
  2>"$work/err" || fail "numbers: $(cat "$work/err")"
"$tool" info --json "$work/numbers.m4a" >"$work/numbers.json"
jq -e '.[0].tags.track == [7, 12] and .[0].tags.disk == [3, 4]' "$work/numbers.json" >/dev/null ||
  fail "a number alone does not keep the total: $(jq -c '.[0].tags | {track, disk}' "$work/numbers.json")"
[ "$(jq -r '[.[0].items[].code] | join(" ")' "$work/numbers.json")" = \
  "©nam ©ART ©alb ©gen trkn disk ©day covr ©cmt aART tmpo pgap" ] ||
  fail "new items out of the editor's order: $(jq -c '[.[0].items[].code]' "$work/numbers.json")"

[ "$failures" = 0 ] || { echo "tool_tag: $failures failures" >&2; exit 1; }
