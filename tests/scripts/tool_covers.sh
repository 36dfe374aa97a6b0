#!/usr/bin/env bash
# zelmp4 covers: the list shows each image as mutagen reads it, --extract
# writes each byte for byte under the name of its kind, and tag
# --remove-covers leaves none for mutagen or ffprobe.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

# Four covers: the JPEG from the sample, a PNG, bytes of no known kind and a
# WebP, which has no type of its own (0, as the bytes of no kind): told by
# its bytes, it is listed and extracted as WebP.
file="$work/covers.m4a"
cp "$data/tagged_cover.m4a" "$file"
head -c 300 /dev/urandom >"$work/noise.bin"
{ printf 'RIFF\024\000\000\000WEBPVP8 '; head -c 8 /dev/zero; } >"$work/tiny.webp"
/usr/bin/python3 - "$file" "$data/cover.png" "$work/noise.bin" "$work/tiny.webp" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover
f = MP4(sys.argv[1])
f['covr'] = f['covr'] + [MP4Cover(open(sys.argv[2], 'rb').read(), MP4Cover.FORMAT_PNG),
                         MP4Cover(open(sys.argv[3], 'rb').read(), 0),
                         MP4Cover(open(sys.argv[4], 'rb').read(), 0)]
f.save()
PY
line() { printf '  %s. %s, %s bytes, sha256 %s\n' "$1" "$2" "$(stat -c %s "$3")" "$(sha256sum "$3" | cut -d' ' -f1)"; }
{
  echo "covers: 4"
  line 1 jpeg "$data/cover.jpg"
  line 2 png "$data/cover.png"
  line 3 other "$work/noise.bin"
  line 4 webp "$work/tiny.webp"
} >"$work/want"
"$tool" covers "$file" >"$work/got" || fail "covers failed"
cmp -s "$work/want" "$work/got" || fail "covers lists: $(cat "$work/got")"
# The JSON entry of each file holds the covers as info shows them.
"$tool" covers "$file" --json >"$work/covers.json" || fail "covers --json failed"
jq -e --arg file "$file" --slurpfile info <("$tool" info "$file" --json) \
  '. == [{"file": $file, "covers": $info[0][0].artworks}] and (.[0].covers | length == 4)' "$work/covers.json" >/dev/null ||
  fail "covers --json: $(jq -c . "$work/covers.json")"

"$tool" covers "$file" --extract "$work/out" >"$work/written" || fail "--extract failed"
cmp -s "$work/out/cover-1.jpg" "$data/cover.jpg" || fail "cover-1.jpg is not the JPEG"
cmp -s "$work/out/cover-2.png" "$data/cover.png" || fail "cover-2.png is not the PNG"
cmp -s "$work/out/cover-3.bin" "$work/noise.bin" || fail "cover-3.bin is not the third image"
cmp -s "$work/out/cover-4.webp" "$work/tiny.webp" || fail "cover-4.webp is not the WebP"
[ "$(ls "$work/out" | wc -l)" = 4 ] || fail "--extract wrote $(ls "$work/out")"
[ "$(wc -l <"$work/written")" = 4 ] || fail "--extract reports $(cat "$work/written")"
"$tool" info "$file" --json | jq -e '[.[0].artworks[].type] == ["jpeg", "png", "other", "webp"]' >/dev/null ||
  fail "info lists the covers as $("$tool" info "$file" --json | jq -c '[.[0].artworks[].type]')"
# A file already there is kept, unless --force.
printf 'mine' >"$work/out/cover-2.png"
"$tool" covers "$file" --extract "$work/out" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "cannot write '$work/out/cover-1.jpg': it exists (give --force" "$work/err" ||
  fail "--extract over files: $(cat "$work/err")"
[ "$(cat "$work/out/cover-2.png")" = mine ] || fail "--extract without --force overwrote a file"
"$tool" -q covers "$file" --extract "$work/out" --force >"$work/written" || fail "--extract --force failed"
[ ! -s "$work/written" ] || fail "-q still reports: $(cat "$work/written")"
cmp -s "$work/out/cover-2.png" "$data/cover.png" || fail "--force did not overwrite"

# Digests of images whose lengths fall on each side of SHA-256's block and
# padding limits, and of one large enough for the accelerated digest.
sized="$work/sized.m4a"
cp "$data/aac_faststart.m4a" "$sized"
lengths="55 56 63 64 65 119 120 70000"
for n in $lengths; do head -c "$n" /dev/urandom >"$work/len-$n.bin"; done
/usr/bin/python3 - "$sized" $(for n in $lengths; do echo "$work/len-$n.bin"; done) <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover
f = MP4(sys.argv[1])
f['covr'] = [MP4Cover(open(p, 'rb').read(), 0) for p in sys.argv[2:]]
f.save()
PY
i=0
{
  echo "covers: 8"
  for n in $lengths; do i=$((i + 1)); line "$i" other "$work/len-$n.bin"; done
} >"$work/want"
"$tool" covers "$sized" >"$work/got" || fail "covers of sized images failed"
cmp -s "$work/want" "$work/got" || fail "digests of sized images: $(diff "$work/want" "$work/got")"

# Several files: each listed under its name, a missing one reported with
# exit 1 and the others still done; extracted under each file's name.
"$tool" covers "$file" "$work/missing.m4a" "$data/aac_faststart.m4a" >"$work/many" 2>"$work/err"
[ $? = 1 ] && grep -q "missing.m4a': no such file" "$work/err" || fail "covers of several: $(cat "$work/err")"
[ "$(grep -c '^covers: ' "$work/many")" = 2 ] && grep -qx "file: $data/aac_faststart.m4a" "$work/many" ||
  fail "covers of several files: $(cat "$work/many")"
"$tool" -q covers "$file" "$data/tagged_cover.m4a" --extract "$work/both" || fail "--extract of several failed"
[ "$(ls "$work/both" | tr '\n' ' ')" = "covers-cover-1.jpg covers-cover-2.png covers-cover-3.bin covers-cover-4.webp tagged_cover-cover-1.jpg " ] ||
  fail "--extract of several wrote $(ls "$work/both")"

# --cover sets the first cover, --add-cover appends: mutagen sees them in
# that order, and the list names each kind; only images are taken.
printf 'GIF89a\001\000\001\000\000\000\000;' >"$work/tiny.gif"
{ printf 'BM'; head -c 60 /dev/zero; } >"$work/tiny.bmp"
covers_of() {
  /usr/bin/python3 -c '
import sys, hashlib
from mutagen.mp4 import MP4
print(" ".join(hashlib.sha256(bytes(c)).hexdigest()[:12] for c in MP4(sys.argv[1]).tags.get("covr", [])))' "$1"
}
while IFS='|' read -r source arguments images kinds; do
  cp "$data/$source" "$work/add.m4a"
  eval "set -- $arguments"
  "$tool" -q tag "$work/add.m4a" "$@" 2>"$work/err" || fail "tag $arguments: $(cat "$work/err")"
  want=$(for image in $images; do sha256sum "$(eval "echo $image")" | cut -c1-12; done | paste -sd' ')
  [ "$(covers_of "$work/add.m4a")" = "$want" ] || fail "tag $source $arguments: mutagen sees $(covers_of "$work/add.m4a")"
  got_kinds=$("$tool" covers "$work/add.m4a" | sed -n 's/^  [0-9]*\. \([a-z]*\),.*/\1/p' | paste -sd' ')
  [ "$got_kinds" = "$kinds" ] || fail "tag $source $arguments: kinds $got_kinds"
done <<'CASES'
aac_faststart.m4a|--add-cover $data/cover.png --add-cover $work/tiny.gif|$data/cover.png $work/tiny.gif|png gif
aac_faststart.m4a|--add-cover $data/cover.png --cover $data/cover.jpg|$data/cover.jpg $data/cover.png|jpeg png
tagged_cover.m4a|--add-cover $work/tiny.bmp name=x|$data/cover.jpg $work/tiny.bmp|jpeg bmp
tagged_cover.m4a|--cover $data/cover.png --add-cover $work/tiny.webp|$data/cover.png $work/tiny.webp|png webp
tagged_cover.m4a|--remove-covers --add-cover $data/cover.png|$data/cover.png|png
CASES
# No covers: an empty list, and nothing to extract, said in one line (exit
# 1), with no folder made.
"$tool" covers "$data/aac_faststart.m4a" | cmp -s - <(echo "covers: 0") || fail "a file without covers"
"$tool" covers "$data/aac_faststart.m4a" --extract "$work/none" >"$work/stdout" 2>"$work/err"
[ $? = 1 ] && [ "$(cat "$work/err")" = "zelmp4: $data/aac_faststart.m4a: no covers to extract" ] &&
  [ ! -s "$work/stdout" ] || fail "--extract of no covers: $(cat "$work/err")"
[ ! -e "$work/none" ] || fail "--extract of no covers made $work/none"

# Removing them: mutagen sees no covr, ffprobe no attached picture, and the
# other items stay.
"$tool" -q tag "$file" --remove-covers || fail "--remove-covers failed"
/usr/bin/python3 - "$file" <<'PY' || fail "after --remove-covers mutagen shows covers or lost the other tags"
import sys
from mutagen.mp4 import MP4
tags = MP4(sys.argv[1]).tags
sys.exit('covr' in tags or tags['\xa9nam'] != ['Old Title'])
PY
ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" | grep -qx video &&
  fail "ffprobe still shows a cover stream"

# What cannot be read or written: exit 1 with the cause.
printf 'x' >"$work/a_file"
"$tool" covers "$data/tagged_cover.m4a" --extract "$work/a_file" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "cannot write '$work/a_file/cover-1.jpg'" "$work/err" ||
  fail "--extract into a file: $(cat "$work/err")"
"$tool" covers "$work/missing.m4a" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "cannot read '$work/missing.m4a': no such file" "$work/err" ||
  fail "covers of a missing file: $(cat "$work/err")"

[ "$failures" = 0 ] || { echo "tool_covers: $failures failures" >&2; exit 1; }
