#!/usr/bin/env bash
# Every file zelmp4 reads besides the FILE operands (covers, lyrics, chapter
# lists, --tags-from and --chapters-from sources): a FIFO or device is
# refused at once instead of waited on or read for ever, a file above its
# limit is refused before it is read, standard input is read only up to the
# limit, a missing or unreadable one is a usage error with its cause, and the
# FILE is left as it was in every case. (Linux only: FIFOs and devices.)
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
file="$work/target.m4a"
cp "$data/aac_faststart.m4a" "$file"
before=$(sha256sum <"$file")
mkfifo "$work/fifo"
mkdir "$work/folder"
# Sparse: their size is what is refused, before a byte is read.
truncate -s 3G "$work/list-3g.txt"
{ printf '\377\330\377'; } >"$work/huge.jpg" && truncate -s 300M "$work/huge.jpg"
printf 'x\n' >"$work/locked.txt" && chmod 000 "$work/locked.txt"

# exit | what stderr says | arguments of zelmp4 (FILE is $file)
while IFS='|' read -r code message arguments; do
  eval "set -- $arguments"
  timeout 20 "$tool" "$@" >/dev/null 2>"$work/err" <"$data/cover.jpg"
  status=$?
  [ "$status" = "$code" ] && grep -qF -- "$message" "$work/err" ||
    fail "zelmp4 $arguments: exit $status, $(cat "$work/err")"
  [ "$(sha256sum <"$file")" = "$before" ] || { fail "zelmp4 $arguments changed the file"; cp "$data/aac_faststart.m4a" "$file"; }
done <<CASES
2|cannot read cover image '$work/fifo': not a regular file|tag $file --cover $work/fifo
2|cannot read cover image '$work/fifo': not a regular file|tag $file --add-cover $work/fifo
2|cannot read cover image '/dev/zero': not a regular file|tag $file cover=/dev/zero
2|cannot read '$work/fifo': not a regular file|tag $file lyrics=@$work/fifo
2|cannot read chapter list '$work/fifo': not a regular file|chapters $file --import $work/fifo
2|cannot read chapter list '/dev/zero': not a regular file|chapters $file --import /dev/zero
2|cannot read tags from '$work/fifo': not a regular file|tag $file --tags-from $work/fifo
2|cannot read chapters from '/dev/zero': not a regular file|tag $file --chapters-from /dev/zero
2|cannot read cover image '$work/folder': is a directory|tag $file --cover $work/folder
2|cannot read chapter list '$work/folder': is a directory|chapters $file --import $work/folder
2|cannot read cover image '$work/missing.jpg': no such file|tag $file --cover $work/missing.jpg
2|cannot read cover image '$work/missing.jpg': no such file|tag $file name=x --add-cover $work/missing.jpg
2|cannot read '$work/missing.txt': no such file|tag $file lyrics=@$work/missing.txt
2|cannot read chapter list '$work/missing.txt': no such file|chapters $file --import $work/missing.txt
2|cannot read tags from '$work/missing.m4a': no such file|tag $file --tags-from $work/missing.m4a
2|cannot read chapters from '$work/missing.m4a': no such file|tag $file --chapters-from $work/missing.m4a
2|cannot read tags from '$data/cover.jpg': not an MP4 file|tag $file --tags-from $data/cover.jpg
2|cannot read chapter list '$work/list-3g.txt': larger than 4 MiB|chapters $file --import $work/list-3g.txt
2|cannot read '$work/list-3g.txt': larger than 4 MiB|tag $file lyrics=@$work/list-3g.txt
2|cannot read cover image '$work/huge.jpg': larger than 256 MiB|tag $file --cover $work/huge.jpg
2|standard input is read once only ('-' is given twice)|tag $file --cover - --add-cover -
CASES

# Permissions bind only a user other than root.
if [ "$(id -u)" != 0 ]; then
  "$tool" tag "$file" lyrics=@"$work/locked.txt" >/dev/null 2>"$work/err"
  [ $? = 2 ] && grep -q "cannot read '$work/locked.txt': permission denied" "$work/err" ||
    fail "lyrics from an unreadable file: $(cat "$work/err")"
fi

# Standard input without end: read up to the limit, then refused, in memory
# bounded by the limit (4 MiB for a list or lyrics, 256 MiB for a cover; as
# the buffer grows, old and new are held at once) however much was sent.
while IFS='|' read -r most_kb arguments; do
  # shellcheck disable=SC2086
  { printf '\377\330\377'; cat /dev/zero; } | /usr/bin/time -f %M -o "$work/kb" timeout 20 "$tool" $arguments \
    >/dev/null 2>"$work/err"
  status=${PIPESTATUS[1]}
  [ "$status" = 2 ] && grep -q "cannot read .*'-': larger than" "$work/err" ||
    fail "zelmp4 $arguments from endless input: exit $status, $(cat "$work/err")"
  [ "$(tail -1 "$work/kb")" -lt "$most_kb" ] || fail "zelmp4 $arguments held $(tail -1 "$work/kb") kB of endless input"
done <<CASES
150000|chapters $file --import -
150000|tag $file lyrics=@-
1200000|tag $file --cover -
CASES
[ "$(sha256sum <"$file")" = "$before" ] || fail "endless standard input changed the file"

[ "$failures" = 0 ] || { echo "tool_input_files: $failures failures" >&2; exit 1; }
