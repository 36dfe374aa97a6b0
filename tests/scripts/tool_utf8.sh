#!/usr/bin/env bash
# Text that is not valid UTF-8: zelmp4 prints each byte outside a
# well-formed sequence as U+FFFD, in JSON and in text, and keeps valid text.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
python=/usr/bin/python3

# key | JSON name | the value's bytes (printf format) | what info shows (JSON string)
cases='name|name|ok\xffok|"ok\ufffdok"
artist|artist|ab\xc3|"ab\ufffd"
album|album|\xe2\x82A|"\ufffd\ufffdA"
comment|comments|\xc0\xaf|"\ufffd\ufffd"
created|releaseDate|\xe0\x80\xaf|"\ufffd\ufffd\ufffd"
composer|composer|\xed\xa0\x80|"\ufffd\ufffd\ufffd"
group|grouping|\xf4\x90\x80\x80|"\ufffd\ufffd\ufffd\ufffd"
encoder|encodedBy|\x80x\xbf|"\ufffdx\ufffd"
album_artist|albumArtist|\xf8\x88\x80\x80\x80|"\ufffd\ufffd\ufffd\ufffd\ufffd"
tool|encodingTool|\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80|"\u00e9\u20ac\udbff\udfff\ud83d\ude00"'

file="$work/bytes.m4a"
cp "$data/aac_faststart.m4a" "$file"
arguments=()
expected='{'
while IFS='|' read -r key json_name format shown; do
  printf -v value "$format"
  arguments+=("$key=$value")
  expected+="\"$json_name\": $shown, "
done <<<"$cases"
expected+='"chapter": "\ufffdIntro"}'
printf -v title '\xffIntro'
"$tool" tag "$file" "${arguments[@]}" --chapter "0:00:00=$title" 2>"$work/err" || fail "tag failed: $(cat "$work/err")"

"$tool" info "$file" --json >"$work/info.json" || fail "info --json failed"
"$tool" chapters "$file" --json >"$work/chapters.json" || fail "chapters --json failed"
# Decoded strictly: a raw invalid byte in the output fails here, where a
# lenient JSON reader would have replaced it itself.
"$python" - "$work/info.json" "$work/chapters.json" "$expected" <<'PY' || fail "JSON output differs"
import json, sys
[info] = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))
[reader] = json.loads(open(sys.argv[2], 'rb').read().decode('utf-8'))
expected = json.loads(sys.argv[3])
title = expected.pop('chapter')
shown = {name: info['tags'][name] for name in expected}
if shown != expected:
    sys.exit('tags: %r, expected %r' % (shown, expected))
if [c['title'] for c in info['chapters']['list']] != [title]:
    sys.exit('info chapter titles: %r' % info['chapters']['list'])
if [c['title'] for c in reader['chapters']] != [title]:
    sys.exit('reader chapter titles: %r' % reader['chapters'])
PY

"$tool" info "$file" >"$work/info.txt" || fail "info failed"
"$python" -c 'import sys; open(sys.argv[1], "rb").read().decode("utf-8")' "$work/info.txt" ||
  fail "text output is not valid UTF-8"
grep -qF "ok"$'\xef\xbf\xbd'"ok" "$work/info.txt" || fail "text output does not show U+FFFD: $(grep name "$work/info.txt")"

# Control characters (C0, DEL, C1) a file's text holds never reach the
# terminal: text output escapes them, each value on one line; JSON gives
# them as JSON escapes, and a reader gets the text as it was.
# key | the value (printf format) | how info's text shows it
controls='name|A\033]0;retitled\007\033[31mred|A\x1b]0;retitled\x07\x1b[31mred
album|a\177b|a\x7fb
comment|c1 \302\233x \302\205y|c1 \u009bx \u0085y
lyrics|one\ntwo\tthree\r|one\ntwo\tthree\r'
file="$work/controls.m4a"
cp "$data/aac_faststart.m4a" "$file"
arguments=()
while IFS='|' read -r key format shown; do
  printf -v value "$format"
  arguments+=("$key=$value")
done <<<"$controls"
"$tool" -q tag "$file" "${arguments[@]}" --chapter "0:00:00=$(printf 'T\033[2J\302\233')" 2>"$work/err" ||
  fail "tag with control characters: $(cat "$work/err")"
"$tool" info "$file" >"$work/controls.txt"
"$tool" chapters "$file" >>"$work/controls.txt"
"$tool" info "$file" --json >"$work/controls.json"
"$tool" chapters "$file" --json >>"$work/controls.json"
for output in "$work/controls.txt" "$work/controls.json"; do
  LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' "$output" &&
    fail "a control character reaches the terminal: $(grep -n $'[\x01-\x09\x0b-\x1f\x7f]' "$output" | cat -v)"
done
while IFS='|' read -r key format shown; do
  grep -qF -- "$shown" "$work/controls.txt" || fail "info does not show $key as $shown: $(grep -F "${shown:0:2}" "$work/controls.txt")"
done <<<"$controls"
[ "$(grep -cF 'T\x1b[2J\u009b' "$work/controls.txt")" = 2 ] || fail "a chapter title: $(grep -F 'T\' "$work/controls.txt")"
"$python" - "$work/controls.json" "$controls" <<'PY' || fail "JSON output gives other text"
import json, sys
decoder = json.JSONDecoder()
text = open(sys.argv[1], encoding='utf-8').read()
[info], end = decoder.raw_decode(text)
[chapters] = json.loads(text[end:])
names = {'name': info['tags']['name'], 'album': info['tags']['album'], 'comment': info['tags']['comments'],
         'lyrics': [i['value'] for i in info['items'] if i['code'] == '\u00a9lyr'][0]}
for line in sys.argv[2].split('\n'):
    key, form, _ = line.split('|')
    want = form.encode().decode('unicode_escape').encode('latin-1').decode('utf-8')
    if names[key] != want:
        sys.exit('%s: %r, expected %r' % (key, names[key], want))
if chapters['chapters'][0]['title'] != 'T\033[2J\u009b':
    sys.exit('chapter: %r' % chapters['chapters'][0]['title'])
PY

[ "$failures" = 0 ] || { echo "tool_utf8: $failures failures" >&2; exit 1; }
