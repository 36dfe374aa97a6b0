#!/usr/bin/env bash
# zelmp4 tag for the items beyond the editor's keys: what it writes, by key,
# alias or item code, is what mutagen, exiftool and ffprobe read; freeform
# items keep several values; a genre replaces both genre items; info
# decodes the values; --tags-from and --chapters-from copy another file's.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

sample="$data/aac_faststart.m4a"
# Every item mutagen reads, as JSON: code -> list of values (a cover as
# its size).
mutagen_items() {
  /usr/bin/python3 - "$1" <<'PY'
import json, sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
out = {}
for code, values in (MP4(sys.argv[1]).tags or {}).items():
    values = values if isinstance(values, list) else [values]
    shown = []
    for value in values:
        if isinstance(value, MP4Cover):
            shown.append(len(value))
        elif isinstance(value, MP4FreeForm):
            shown.append(bytes(value).decode("utf-8"))
        elif isinstance(value, tuple):
            shown.append(list(value))
        else:
            shown.append(value)
    out[code] = shown
print(json.dumps(out))
PY
}

# One run sets every item; each reader then shows each as written.
# KEY=VALUE | mutagen code | mutagen values | exiftool tag | exiftool value | ffprobe key
file="$work/items.m4a"
cp "$sample" "$file"
cases=$(cat <<'CASES'
sort_name=Walk, Morning|sonm|["Walk, Morning"]|SortName|Walk, Morning|sort_name
soar=Band, The|soar|["Band, The"]|SortArtist|Band, The|sort_artist
sortalbumartist=Various|soaa|["Various"]|SortAlbumArtist|Various|sort_album_artist
sort_album=Sessions|soal|["Sessions"]|SortAlbum|Sessions|sort_album
sort_composer=Ann|soco|["Ann"]|SortComposer|Ann|sort_composer
sort_show=Show, The|sosn|["Show, The"]|SortShow|Show, The|sort_show
©lyr=la la la|©lyr|["la la la"]|Lyrics|la la la|lyrics
copyright=(c) 2024 Demo|cprt|["(c) 2024 Demo"]|Copyright|(c) 2024 Demo|copyright
description=Short one|desc|["Short one"]|Description|Short one|description
synopsis=A long one|ldes|["A long one"]|LongDescription|A long one|synopsis
stik=audiobook|stik|[2]|MediaType|Audiobook|media_type
rating=explicit|rtng|[1]|Rating|Explicit|rating
podcast=yes|pcst|[true]|Podcast|Yes|podcast
podcast_url=http://example.com/feed|purl|["http://example.com/feed"]|PodcastURL|http://example.com/feed|-
episode_guid=guid-7|egid|["guid-7"]|EpisodeGlobalUniqueID|guid-7|-
category=Talk|catg|["Talk"]|Category|Talk|category
keywords=a,b|keyw|["a,b"]|Keyword|a,b|keywords
purchase_date=2024-01-02 10:00:00|purd|["2024-01-02 10:00:00"]|PurchaseDate|2024-01-02 10:00:00|purchase_date
show=The Show|tvsh|["The Show"]|TVShow|The Show|show
episode_id=S01E02|tven|["S01E02"]|TVEpisodeID|S01E02|episode_id
season=1|tvsn|[1]|TVSeason|1|season_number
episode_sort=2|tves|[2]|TVEpisode|2|episode_sort
network=Net One|tvnn|["Net One"]|TVNetworkName|Net One|network
work=Op. 9|©wrk|["Op. 9"]|Work|Op. 9|-
movement=Andante|©mvn|["Andante"]|MovementName|Andante|-
movement_number=2|©mvi|[2]|MovementNumber|2|-
movement_count=3|©mvc|[3]|MovementCount|3|-
show_movement=yes|shwm|[1]|ShowMovement|Yes|-
CASES
)
arguments=()
while IFS='|' read -r argument _; do arguments+=("$argument"); done <<<"$cases"
"$tool" tag "$file" "${arguments[@]}" >/dev/null 2>"$work/err" || fail "tag with every item: $(cat "$work/err")"
mutagen_items "$file" >"$work/mutagen.json"
exiftool -j "$file" >"$work/exiftool.json"
ffprobe -v error -show_entries format_tags -of json "$file" >"$work/ffprobe.json"
while IFS='|' read -r argument code values exif_tag exif_value ffprobe_key; do
  jq -e --arg code "$code" --argjson want "$values" '.[$code] == $want' "$work/mutagen.json" >/dev/null ||
    fail "$argument: mutagen reads $code as $(jq -c --arg code "$code" '.[$code]' "$work/mutagen.json")"
  jq -e --arg tag "$exif_tag" --arg want "$exif_value" '.[0][$tag] | tostring == $want' "$work/exiftool.json" >/dev/null ||
    fail "$argument: exiftool reads $exif_tag as $(jq -c --arg tag "$exif_tag" '.[0][$tag]' "$work/exiftool.json")"
  want_ffprobe=$(jq -r --arg code "$code" '.[$code][0] | if . == true then 1 else . end' "$work/mutagen.json")
  [ "$ffprobe_key" = - ] || jq -e --arg key "$ffprobe_key" --arg want "$want_ffprobe" \
    '.format.tags[$key] == $want' "$work/ffprobe.json" >/dev/null ||
    fail "$argument: ffprobe reads $ffprobe_key as $(jq -c --arg key "$ffprobe_key" '.format.tags[$key]' "$work/ffprobe.json")"
done <<<"$cases"

# Removed by key, alias or code, each kind of value: the others stay.
cp "$file" "$work/removed.m4a"
"$tool" tag "$work/removed.m4a" --remove lyrics --remove sortartist --remove stik --remove tvsn --remove "©wrk" \
  --remove show_movement >/dev/null 2>"$work/err" || fail "removal by item keys failed: $(cat "$work/err")"
mutagen_items "$work/removed.m4a" | jq -e 'has("©lyr") or has("soar") or has("stik") or has("tvsn") or has("©wrk")
  or has("shwm") | not' >/dev/null || fail "removal by item keys left $(mutagen_items "$work/removed.m4a")"
[ "$(mutagen_items "$work/removed.m4a" | jq -c 'keys')" = "$(mutagen_items "$file" |
  jq -c 'del(.["©lyr"], .soar, .stik, .tvsn, .["©wrk"], .shwm) | keys')" ] || fail "removal by item keys took others"

# Other names and value forms, each on a fresh copy: KEY=VALUE | code | values.
printf 'Line one\nLine two\n' >"$work/lyrics.txt"
while IFS='|' read -r argument code values; do
  cp "$sample" "$work/form.m4a"
  "$tool" tag "$work/form.m4a" "${argument//@WORK@/$work}" >/dev/null 2>"$work/err" ||
    { fail "$argument refused: $(cat "$work/err")"; continue; }
  mutagen_items "$work/form.m4a" | jq -e --arg code "$code" --argjson want "$values" '.[$code] == $want' >/dev/null ||
    fail "$argument: mutagen reads $code as $(mutagen_items "$work/form.m4a" | jq -c --arg code "$code" '.[$code]')"
done <<'CASES'
title=A title|©nam|["A title"]
year=2020|©day|["2020"]
disc=1/2|disk|[[1,2]]
albumartist=Various|aART|["Various"]
©nam=By code|©nam|["By code"]
aART=By code|aART|["By code"]
trkn=3/4|trkn|[[3,4]]
media_kind=21|stik|[21]
MEDIATYPE=tvshow|stik|[10]
rtng=clean|rtng|[2]
rating=0|rtng|[0]
podcast=no|pcst|[false]
lyrics=@@WORK@/lyrics.txt|©lyr|["Line one\nLine two\n"]
lyrics=@@literal|©lyr|["@literal"]
CASES

# Freeform items: two values for one name, then one that replaces them, then
# removed; an item of another name stays throughout.
ff="$work/freeform.m4a"
cp "$sample" "$ff"
"$tool" tag "$ff" "----:com.apple.iTunes:MusicBrainz Artist Id=a-1" "----:com.apple.iTunes:MusicBrainz Artist Id=b-2" \
  "----:org.example:Note=ünïcode" >/dev/null || fail "freeform set failed"
mutagen_items "$ff" | jq -e '.["----:com.apple.iTunes:MusicBrainz Artist Id"] == ["a-1", "b-2"] and
  .["----:org.example:Note"] == ["ünïcode"]' >/dev/null || fail "freeform set: $(mutagen_items "$ff")"
"$tool" tag "$ff" "----:com.apple.iTunes:MusicBrainz Artist Id=c-3" >/dev/null || fail "freeform replace failed"
mutagen_items "$ff" | jq -e '.["----:com.apple.iTunes:MusicBrainz Artist Id"] == ["c-3"] and
  .["----:org.example:Note"] == ["ünïcode"]' >/dev/null || fail "freeform replace: $(mutagen_items "$ff")"
"$tool" tag "$ff" --remove "----:com.apple.iTunes:MusicBrainz Artist Id" >/dev/null || fail "freeform remove failed"
mutagen_items "$ff" | jq -e 'has("----:com.apple.iTunes:MusicBrainz Artist Id") | not' >/dev/null ||
  fail "freeform remove: $(mutagen_items "$ff")"

# A genre replaces both genre items: free text, then a known name (stored
# as its number), then free text again leave one genre each time.
genre_items() { "$tool" info --json "$1" | jq -c '[.[0].items[] | select(.code == "gnre" or .code == "©gen") | .value]'; }
cp "$sample" "$work/genre.m4a"
for step in 'My own|["My own"]' 'Rock|[{"code":18,"name":"Rock"}]' 'Chill vibes|["Chill vibes"]'; do
  "$tool" tag "$work/genre.m4a" genre="${step%%|*}" >/dev/null || fail "genre=${step%%|*} failed"
  [ "$(genre_items "$work/genre.m4a")" = "${step#*|}" ] ||
    fail "genre=${step%%|*} leaves $(genre_items "$work/genre.m4a")"
done

# info decodes what it knows; the JSON gives the bytes beside the meaning.
cp "$sample" "$work/decode.m4a"
"$tool" tag "$work/decode.m4a" tracknum=3/12 genre=Jazz stik=podcast rating=clean podcast=yes tv_season=4 gapless=no \
  cover="$data/cover.jpg" >/dev/null || fail "tag for decoding failed"
"$tool" info "$work/decode.m4a" >"$work/info.txt"
# A date as the seconds since 1904 (type 17), written by mutagen.
cp "$work/decode.m4a" "$work/date.m4a"
/usr/bin/python3 - "$work/date.m4a" <<'PY' || fail "mutagen could not add a date"
import struct, sys
from mutagen.mp4 import MP4, MP4FreeForm
f = MP4(sys.argv[1])
f["----:org.example:WHEN"] = [MP4FreeForm(struct.pack(">I", 2082844800 + 946688461), dataformat=17)]
f.save()
PY
"$tool" info "$work/date.m4a" | grep -qF -- '---- org.example:WHEN  type 17  4 bytes  2000-01-01 01:01:01 UTC' ||
  fail "info shows the date as $("$tool" info "$work/date.m4a" | grep WHEN)"
for line in 'trkn  type 0  8 bytes  3 of 12' 'gnre  type 0  2 bytes  9 (Jazz)' 'stik  type 21  1 bytes  podcast (21)' \
  'rtng  type 21  1 bytes  clean (2)' 'pcst  type 21  1 bytes  yes' 'tvsn  type 21  4 bytes  4' \
  'covr  type 13  .* bytes: ff d8 ff'; do
  grep -q "\. $line" "$work/info.txt" || fail "info does not show '$line'"
done
grep -qE '^  gapless +no$' "$work/info.txt" || fail "info shows gapless as $(grep gapless "$work/info.txt")"
# The JSON types each value: numbers and pairs as numbers, flags as
# booleans, named values as their code and name, text with its line breaks.
"$tool" tag "$work/decode.m4a" lyrics=$'one\ntwo' >/dev/null || fail "tag lyrics for decoding failed"
"$tool" info --json "$work/decode.m4a" >"$work/decode.json" || fail "info --json for decoding failed"
while IFS='|' read -r code raw value; do
  jq -e --arg code "$code" --arg raw "$raw" --argjson value "$value" \
    '[.[0].items[] | select(.code == $code) | [.raw, .value]] == [[$raw, $value]]' \
    "$work/decode.json" >/dev/null ||
    fail "info --json $code: $(jq -c --arg code "$code" '[.[0].items[] | select(.code == $code) | [.raw, .value]]' "$work/decode.json")"
done <<'CASES'
trkn|00000003000c0000|[3, 12]
gnre|0009|{"code": 9, "name": "Jazz"}
stik|15|{"code": 21, "name": "podcast"}
rtng|02|{"code": 2, "name": "clean"}
pcst|01|true
pgap|00|false
tvsn|00000004|4
©lyr|6f6e650a74776f|"one\ntwo"
CASES
jq -e '[.[0].items[] | select(.code == "covr") | .value] == [null]' "$work/decode.json" >/dev/null ||
  fail "an image item has a value: $(jq -c '[.[0].items[] | select(.code == "covr") | .value]' "$work/decode.json")"

# --tags-from copies every item, covers included; --chapters-from the chapters.
cp "$data/aac_moov_end.m4a" "$work/copy.m4a"
"$tool" tag "$work/copy.m4a" --tags-from "$file" --chapters-from "$data/chapters_ffmpeg.m4a" >/dev/null 2>"$work/err" ||
  fail "--tags-from failed: $(cat "$work/err")"
[ "$(mutagen_items "$work/copy.m4a")" = "$(mutagen_items "$file")" ] ||
  fail "--tags-from: $(mutagen_items "$work/copy.m4a")"
cp "$data/aac_moov_end.m4a" "$work/copy_cover.m4a"
"$tool" tag "$work/copy_cover.m4a" --tags-from "$work/decode.m4a" name=Mine >/dev/null || fail "--tags-from with a tag failed"
mutagen_items "$work/copy_cover.m4a" | jq -e --argjson size "$(stat -c %s "$data/cover.jpg")" \
  '.covr == [$size] and .["©nam"] == ["Mine"] and .stik == [21]' >/dev/null ||
  fail "--tags-from with a tag: $(mutagen_items "$work/copy_cover.m4a")"
chapters() { ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 "$1"; }
[ "$(chapters "$work/copy.m4a")" = "$(chapters "$data/chapters_ffmpeg.m4a")" ] ||
  fail "--chapters-from: $(chapters "$work/copy.m4a" | tr '\n' ' ')"
"$tool" tag "$work/copy.m4a" --tags-from "$data/cover.jpg" >/dev/null 2>&1
[ $? = 2 ] || fail "--tags-from a file that is not MP4: not exit 2"
# A genre given beside --tags-from is the only genre.
"$tool" tag "$work/copy.m4a" --tags-from "$work/genre.m4a" genre=Rock >/dev/null || fail "--tags-from with a genre failed"
[ "$(genre_items "$work/copy.m4a")" = '[{"code":18,"name":"Rock"}]' ] || fail "--tags-from with a genre: $(genre_items "$work/copy.m4a")"

[ "$failures" -eq 0 ] || exit 1
echo "every item written, read and copied as asked"
