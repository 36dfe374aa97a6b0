#!/usr/bin/env bash
# How zelmp4 names what it reads and writes: "-" is standard input or output
# wherever a file is read or written, --option=value is --option value, an
# empty result is told in one line with the same exit status everywhere, and
# an output never replaces or follows what is at its name unless --force,
# which replaces a link and leaves its target alone.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
ffprobe_chapters() { ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 "$1"; }
lyrics_of() { /usr/bin/python3 -c 'import sys; from mutagen.mp4 import MP4; print(MP4(sys.argv[1]).tags["\xa9lyr"][0])' "$1"; }
first_cover_of() { /usr/bin/python3 -c 'import sys; from mutagen.mp4 import MP4; sys.stdout.buffer.write(bytes(MP4(sys.argv[1]).tags["covr"][0]))' "$1"; }
two_covers="$work/two.m4a"
cp "$data/tagged_cover.m4a" "$two_covers"
"$tool" -q tag "$two_covers" --add-cover "$data/cover.png" || fail "making a file of two covers failed"

# Standard input: a cover, lyrics and a chapter list, as readers see them.
cp "$data/aac_faststart.m4a" "$work/in.m4a"
"$tool" -q tag "$work/in.m4a" --cover - <"$data/cover.png" || fail "--cover - failed"
first_cover_of "$work/in.m4a" | cmp -s - "$data/cover.png" || fail "--cover -: mutagen sees another cover"
printf 'first line\nsecond line' | "$tool" -q tag "$work/in.m4a" lyrics=@- || fail "lyrics=@- failed"
[ "$(lyrics_of "$work/in.m4a")" = $'first line\nsecond line' ] || fail "lyrics=@-: mutagen sees $(lyrics_of "$work/in.m4a")"
printf '00:00:00.000 One\n00:00:01.500 Two\n' | "$tool" -q chapters "$work/in.m4a" --import - ||
  fail "chapters --import - failed"
[ "$(ffprobe_chapters "$work/in.m4a" | paste -sd' ')" = "0.000000,One 1.500000,Two" ] ||
  fail "--import -: ffprobe sees $(ffprobe_chapters "$work/in.m4a" | paste -sd' ')"

# Standard output: the list, the one cover; refused where it would take
# several covers, never a folder named "-".
cd "$work" || exit 1
[ "$("$tool" chapters in.m4a --export -)" = $'00:00:00.000 One\n00:00:01.500 Two' ] || fail "--export - wrote otherwise"
"$tool" covers "$data/tagged_cover.m4a" --extract - | cmp -s - "$data/cover.jpg" || fail "--extract - is not the cover"
for arguments in "$two_covers --extract -" "$data/tagged_cover.m4a in.m4a --extract -"; do
  # shellcheck disable=SC2086
  "$tool" covers $arguments >"$work/stdout" 2>"$work/err"
  [ $? = 2 ] && grep -q "standard output" "$work/err" && [ ! -s "$work/stdout" ] ||
    fail "covers $arguments: $(cat "$work/err")"
done
[ ! -e "$work/-" ] || fail "a file or folder named - was made"

# --option=value is --option value, wherever an option takes a value; an
# option that takes none refuses one.
cp "$data/aac_faststart.m4a" "$work/eq.m4a"
"$tool" -q tag "$work/eq.m4a" --cover="$data/cover.png" --chapter=0:00:00=Start --remove=comment || fail "tag --option=value failed"
first_cover_of "$work/eq.m4a" | cmp -s - "$data/cover.png" || fail "--cover=IMAGE: mutagen sees another cover"
"$tool" chapters "$work/eq.m4a" --export="$work/eq.txt" && [ "$(cat "$work/eq.txt")" = "00:00:00.000 Start" ] ||
  fail "--export=LIST: $(cat "$work/eq.txt")"
"$tool" -q covers "$work/eq.m4a" --extract="$work/eq" && cmp -s "$work/eq/cover-1.png" "$data/cover.png" ||
  fail "--extract=DIR wrote $(ls "$work/eq")"
# exit | message | arguments
while IFS='|' read -r code message arguments; do
  eval "set -- $arguments"
  "$tool" "$@" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = "$code" ] && grep -qF -- "$message" "$work/err" || fail "zelmp4 $arguments: exit $status, $(cat "$work/err")"
done <<CASES
2|--json takes no value|chapters $work/eq.m4a --json=yes
2|--remove-all takes no value|tag $work/eq.m4a --remove-all=1
2|unknown option '--cover-art'|tag $work/eq.m4a --cover-art=x
2|-j takes a number of files to edit at once, above 0, not '0'|tag $work/eq.m4a name=x -j 0
2|-j takes a number of files to edit at once, above 0, not '0'|-j0 chapters $work/eq.m4a --every 1s
CASES

# Nothing to extract, export or copy: one line, exit 1, nothing written.
while IFS='|' read -r message arguments; do
  eval "set -- $arguments"
  "$tool" "$@" >"$work/stdout" 2>"$work/err"
  status=$?
  [ "$status" = 1 ] && [ "$(cat "$work/err")" = "zelmp4: $message" ] && [ ! -s "$work/stdout" ] ||
    fail "zelmp4 $arguments: exit $status, $(cat "$work/err")"
  [ ! -e "$work/empty" ] || { fail "zelmp4 $arguments wrote $work/empty"; rm -rf "$work/empty"; }
done <<CASES
$data/aac_faststart.m4a: no covers to extract|covers $data/aac_faststart.m4a --extract $work/empty
$data/aac_faststart.m4a: no covers to extract|covers $data/aac_faststart.m4a --extract -
$data/aac_faststart.m4a: no chapters to export|chapters $data/aac_faststart.m4a --export $work/empty
$data/aac_faststart.m4a: no chapters to export|chapters $data/aac_faststart.m4a --export -
$data/aac_faststart.m4a: no chapters to copy|tag $work/eq.m4a --chapters-from $data/aac_faststart.m4a
CASES

# An existing name is kept without --force: a file, a link to one, a link to
# nothing (its target not made); with --force the name becomes the output
# and a link's target is left as it was. Windows has no such links here.
if ! on_windows; then
  while IFS='|' read -r kind output arguments; do
    rm -rf "$work/out" && mkdir "$work/out"
    printf 'mine' >"$work/kept"
    case $kind in
      file) printf 'old' >"$work/out/$output" ;;
      link) ln -s "$work/kept" "$work/out/$output" ;;
      dangling) ln -s "$work/out/target" "$work/out/$output" ;;
    esac
    eval "set -- $arguments"
    "$tool" -q "$@" 2>"$work/err"
    [ $? = 1 ] && grep -q "cannot write '$work/out/$output': it exists (give --force" "$work/err" ||
      fail "$kind at $output: $(cat "$work/err")"
    [ ! -e "$work/out/target" ] || fail "$kind at $output: the link's target was made"
    "$tool" -q "$@" --force 2>"$work/err" || fail "$kind at $output, --force: $(cat "$work/err")"
    [ -f "$work/out/$output" ] && [ ! -L "$work/out/$output" ] && [ -s "$work/out/$output" ] ||
      fail "$kind at $output, --force: $(ls -l "$work/out/$output")"
    [ ! -e "$work/out/target" ] && [ "$(cat "$work/kept")" = mine ] || fail "$kind at $output, --force followed the link"
    [ "$(ls -A "$work/out" | wc -l)" = 1 ] || fail "$kind at $output, --force left $(ls -A "$work/out")"
  done <<CASES
file|cover-1.jpg|covers $data/tagged_cover.m4a --extract $work/out
link|cover-1.jpg|covers $data/tagged_cover.m4a --extract $work/out
dangling|cover-1.jpg|covers $data/tagged_cover.m4a --extract $work/out
file|list.txt|chapters $work/in.m4a --export $work/out/list.txt
link|list.txt|chapters $work/in.m4a --export $work/out/list.txt
dangling|list.txt|chapters $work/in.m4a --export $work/out/list.txt
CASES
fi

[ "$failures" = 0 ] || { echo "tool_files: $failures failures" >&2; exit 1; }
