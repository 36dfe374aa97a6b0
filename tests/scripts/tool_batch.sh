#!/usr/bin/env bash
# zelmp4 over many files: -j edits them at once with the output of each in
# argument order and every file as mutagen reads it after a run one by one;
# -n shows what would change and where the save would go, and writes
# nothing; a save that changes nothing says so; the progress line shows
# only on a terminal.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
sample="$data/tagged_cover.m4a"
artists() {
  /usr/bin/python3 -c '
import sys
from mutagen.mp4 import MP4
print(" ".join(MP4(f).tags["\xa9ART"][0] for f in sys.argv[1:]))' "$@"
}

# Twelve files, the fifth missing: the same lines and exit status with -j 4
# as one by one, each file written.
files=()
for i in $(seq 1 12); do
  files+=("$work/f$i.m4a")
  [ "$i" = 5 ] || cp "$sample" "$work/f$i.m4a"
done
"$tool" tag "${files[@]}" artist=One >"$work/serial.out" 2>"$work/serial.err"
serial_status=$?
for jobs in "-j 4" "-j4" "-j"; do
  for i in $(seq 1 12); do [ "$i" = 5 ] || cp "$sample" "$work/f$i.m4a"; done
  "$tool" tag $jobs "${files[@]}" artist=One >"$work/parallel.out" 2>"$work/parallel.err"
  status=$?
  [ "$status" = 1 ] && [ "$serial_status" = 1 ] || fail "$jobs: exit $status (one by one: $serial_status)"
  cmp -s "$work/serial.out" "$work/parallel.out" || fail "$jobs: lines $(cat "$work/parallel.out")"
  cmp -s "$work/serial.err" "$work/parallel.err" || fail "$jobs: errors $(cat "$work/parallel.err")"
  [ "$(wc -l <"$work/parallel.out")" = 11 ] || fail "$jobs: not one line per file"
done
[ "$(artists "${files[@]:0:4}" "${files[@]:5}")" = "$(printf 'One %.0s' $(seq 1 11) | sed 's/ $//')" ] ||
  fail "after -j mutagen reads $(artists "${files[@]:0:4}" "${files[@]:5}")"
"$tool" tag -j 3 "${files[@]:0:4}" artist=Two | grep -c ': written$' | grep -qx 4 || fail "-j 3 on four files"
[ "$(artists "${files[@]:0:4}")" = "Two Two Two Two" ] || fail "-j 3: mutagen reads $(artists "${files[@]:0:4}")"
# The edits of chapters take -j as tag does: the same lines and status.
printf '0:00:00 One\n0:00:01 Two\n' >"$work/list.txt"
for edit in "--every 1|3" "--import $work/list.txt|2" "--remove|0"; do
  arguments=${edit%|*}
  for jobs in "" "-j 4"; do
    for i in $(seq 1 12); do [ "$i" = 5 ] || cp "$data/chapters_ffmpeg.m4a" "$work/f$i.m4a"; done
    "$tool" chapters $jobs "${files[@]}" $arguments >"$work/chapters$jobs.out" 2>"$work/chapters$jobs.err"
    echo "exit $?" >>"$work/chapters$jobs.out"
  done
  cmp -s "$work/chapters.out" "$work/chapters-j 4.out" && cmp -s "$work/chapters.err" "$work/chapters-j 4.err" ||
    fail "chapters -j 4 $arguments: $(cat "$work/chapters-j 4.out" "$work/chapters-j 4.err")"
  [ "$(grep -c ': \(written\|chapters removed\)$' "$work/chapters-j 4.out")" = 11 ] && grep -qx 'exit 1' "$work/chapters.out" ||
    fail "chapters -j 4 $arguments: $(cat "$work/chapters-j 4.out")"
  [ "$("$tool" chapters "${files[11]}" --json | jq '.[0].chapters | length')" = "${edit#*|}" ] ||
    fail "chapters -j 4 $arguments left $("$tool" chapters "${files[11]}" --json | jq -c '.[0].chapters')"
done
"$tool" tag -jx "${files[0]}" artist=x 2>"$work/err"
[ $? = 2 ] && grep -q -- "-j takes a number" "$work/err" || fail "-jx: $(cat "$work/err")"

# A save that finds everything as asked changes nothing and says so.
cp "$sample" "$work/same.m4a"
while IFS='|' read -r arguments want; do
  eval "set -- $arguments"
  before=$(stat -c '%Z %s %i' "$work/same.m4a")
  sleep 0.01
  got=$("$tool" tag "$work/same.m4a" "$@")
  [ "$got" = "$work/same.m4a: $want" ] || fail "tag $arguments: $got"
  [ "$want" = written ] || [ "$(stat -c '%Z %s %i' "$work/same.m4a")" = "$before" ] ||
    fail "tag $arguments said unchanged and changed the file"
done <<'CASES'
--remove soar|unchanged
--remove com.example:none|unchanged
name=Changed|written
name=Changed|unchanged
--remove name|written
--remove name|unchanged
CASES

# -n: per file what would change and where the save would go; nothing is
# written, a file that cannot be edited gives exit 1.
cp "$data/aac_faststart.m4a" "$work/front.m4a"
cp "$data/aac_moov_end.m4a" "$work/end.m4a"
cp "$sample" "$work/cover.m4a"
# A rewrite leaves room after the new metadata for the next edit.
cp "$data/aac_faststart.m4a" "$work/padded.m4a"
"$tool" -q tag "$work/padded.m4a" name=first || fail "tagging the padded file failed"
long=$(head -c 20000 /dev/zero | tr '\0' x)
for file in front end cover padded; do cp "$work/$file.m4a" "$work/$file.before"; done
while IFS='|' read -r file arguments want; do
  eval "set -- $arguments"
  want=$(eval "echo \"$want\"")
  got=$("$tool" tag -n "$work/$file.m4a" "$@" 2>"$work/err")
  [ "$got" = "$work/$file.m4a: $want" ] || fail "-n $file $arguments: $got $(cat "$work/err")"
done <<'CASES'
padded|name=x|would set name=x; saved in place
front|name=x|would set name=x; saved by rewriting the whole file
front|comment=$long|would set comment=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (20000 bytes); saved by rewriting the whole file
end|name=x --add-cover $data/cover.png|would set name=x; add cover $data/cover.png; saved at the end of the file
cover|--remove soar|unchanged (nothing would be written)
cover|--remove-covers --chapter 0:00:00=A --chapter 0:00:01=B|would remove every cover; write 2 chapters from 0:00:00.000; saved at the end of the file
front|name=X sort_artist=X|would set name=X; set sort_artist=X; saved by rewriting the whole file
front|name=X name=Y soar=A soar=B|would set name=Y; set sort_artist=B; saved by rewriting the whole file
front|stik=audiobook rating=clean copyright=C ----:com.example:MOOD=a ----:com.example:MOOD=b|would set media_kind=audiobook; set rating=clean; set copyright=C; set ----:com.example:MOOD=a; set ----:com.example:MOOD=b; saved by rewriting the whole file
front|lyrics=$long|would set lyrics=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (20000 bytes); saved by rewriting the whole file
front|--tags-from $sample --chapters-from $data/chapters_ffmpeg.m4a|would remove genre; copy every item of $sample; write 3 chapters of $data/chapters_ffmpeg.m4a; saved by rewriting the whole file
CASES
"$tool" --dry-run tag "$work/front.m4a" "$work/missing.m4a" name=x >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "missing.m4a: would not be written: no such file" "$work/err" || fail "-n of a missing file: $(cat "$work/err")"
"$tool" chapters -n "$work/front.m4a" --every 1 | grep -q "would write 3 chapters" || fail "chapters -n --every"
for file in front end cover padded; do
  cmp -s "$work/$file.m4a" "$work/$file.before" || fail "-n changed $file.m4a"
done
[ ! -e "$work/missing.m4a" ] || fail "-n created a file"

# The progress line: on a terminal it counts the files; elsewhere standard
# error has only the errors.
[ ! -s "$work/parallel.err" ] || grep -qv "files" "$work/parallel.err" || fail "progress without a terminal"
script -qec "$tool tag -j 2 ${files[*]:0:4} artist=Three" /dev/null >"$work/terminal" 2>&1
grep -q 'zelmp4: 1 of 4 files' "$work/terminal" || fail "no progress line on a terminal: $(cat -v "$work/terminal")"
[ "$(grep -c ': written' "$work/terminal")" = 4 ] || fail "on a terminal: $(cat -v "$work/terminal")"

[ "$failures" = 0 ] || { echo "tool_batch: $failures failures" >&2; exit 1; }
