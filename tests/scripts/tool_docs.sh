#!/usr/bin/env bash
# The man page and the bash completion of zelmp4 name exactly the commands
# and options of the tool's own usage text, and the completion offers them.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"
source_dir=${ZEL_SOURCE_DIR:?}
man_page="$source_dir/tools/zelmp4.1"
completion="$source_dir/tools/zelmp4.bash-completion"

"$tool" --help >"$work/usage" || fail "--help failed"
# Options are words of one dash and a letter or two dashes and letters;
# "----" is the freeform item's code, not an option.
options_of() { grep -oP -- '(?<![A-Za-z0-9-])(-[a-z]|--[a-z][a-z-]*|--)(?![A-Za-z0-9-])' "$1" | sort -u; }
# A command's usage line and the lines that go on with its options.
usage_line() {
  awk -v c="$1" '$0 ~ "^  zelmp4 "c"( |$)" {on = 1; print; next} on && /^ +\[/ {print; next} {on = 0}' "$work/usage"
}
commands_of_usage() { grep -oE '^  zelmp4 [a-z]+' "$work/usage" | cut -d' ' -f4 | sort -u; }
# The page's source spells a dash as \-.
sed 's/\\-/-/g' "$man_page" >"$work/man"

options_of "$work/usage" >"$work/usage_options"
commands_of_usage >"$work/usage_commands"
[ "$(wc -l <"$work/usage_options")" -ge 12 ] || fail "usage text lists only: $(tr '\n' ' ' <"$work/usage_options")"
for document in man completion; do
  file=$work/man
  if [ "$document" = completion ]; then
    # The words it offers stand in quotes; compgen's own flags do not.
    grep -oE '"[^"]*"' "$completion" >"$work/completion_words"
    file=$work/completion_words
  fi
  options_of "$file" >"$work/${document}_options"
  missing=$(comm -23 "$work/usage_options" "$work/${document}_options" | tr '\n' ' ')
  extra=$(comm -13 "$work/usage_options" "$work/${document}_options" | tr '\n' ' ')
  [ -z "$missing" ] || fail "the $document lacks options of the usage text: $missing"
  [ -z "$extra" ] || fail "the $document has options the usage text lacks: $extra"
  while read -r command; do
    grep -qE "(^|[^a-z])$command([^a-z]|$)" "$file" || fail "the $document lacks the command $command"
  done <"$work/usage_commands"
done
# Each command's synopsis in the man page has the options its usage line has.
while read -r command; do
  line=$(usage_line "$command" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  section=$(awk -v c="$command" '/^\.SH/ {synopsis = $2 == "SYNOPSIS"}
    synopsis && $0 ~ "^.B zelmp4 "c"$" {on=1; next} /^\.br/ {on=0} on' "$work/man" |
    grep -oE -- '--[a-z][a-z-]*' | sort -u)
  [ "$line" = "$section" ] || fail "man synopsis of $command: $(echo $section), usage: $(echo $line)"
done <"$work/usage_commands"

# The completion offers the commands first, then each command's options.
# shellcheck source=/dev/null
. "$completion"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _zelmp4 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
for command in $(cat "$work/usage_commands"); do
  complete_words "$tool" "" | grep -qx "$command" || fail "completion does not offer the command $command"
  want=$(usage_line "$command" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  got=$(complete_words "$tool" "$command" a.m4a -- | grep -v -E '^(--quiet|--verbose|--help|--)$')
  [ "$want" = "$got" ] || fail "completion after '$command': $(echo $got), usage: $(echo $want)"
done
complete_words "$tool" tag a.m4a --remove "" | grep -qx comment || fail "completion of --remove offers no keys"
# After "--" only files: a KEY= offered there would be taken as a FILE.
touch "$work/after.m4a"
[ "$(complete_words "$tool" tag name=x -- "$work/aft")" = "$work/after.m4a" ] ||
  fail "completion after --: $(complete_words "$tool" tag name=x -- "$work/aft" | tr '\n' ' ')"
complete_words "$tool" tag a.m4a -- com | grep -q '^comment=' && fail "completion after -- offers KEY="
# and the item codes of the FILE, which --remove also takes.
complete_words "$tool" tag "$ZEL_SOURCE_DIR/tests/data/tagged_cover.m4a" --remove "" | grep -qx $'\u00a9nam' ||
  fail "completion of --remove offers not the file's item codes"

[ "$failures" = 0 ] || { echo "tool_docs: $failures failures" >&2; exit 1; }
