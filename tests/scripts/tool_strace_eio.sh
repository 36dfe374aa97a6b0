#!/usr/bin/env bash
# zelmp4 tag with an I/O error injected from outside the process (strace) into
# each write, each sync, each truncate and each kernel copy of the file (or of
# the new file a rewrite builds beside it) in turn, and into the rename that
# puts a rewritten file in place, for several shapes of save: the tool exits
# non-zero whenever one failed (unless a rewrite gave way to an edit in place,
# which then holds the new state), and the file is then either exactly as it
# was or in the new state (or, where the roll-back failed too, reads as one of
# them in ffprobe and mutagen with its audio intact); never anything else.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

if ! command -v strace >/dev/null; then
  echo "SKIP: strace is not installed"
  exit 0
fi
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace processes here"
  exit 0
fi

# LeakSanitizer cannot run under ptrace; a sanitized tool checks the rest.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The sanitizers probe memory by writing to pipes of their own; with every
# write from one on failing, such a probe fails too and the sanitizer stops
# the tool with exit 0. A sanitized tool gets each write failed alone.
sanitized=0
ldd "$tool" 2>/dev/null | grep -qE 'libasan|libubsan' && sanitized=1

# The name and the size of the first cover, as mutagen reads them; "error"
# when it rejects the file.
mutagen_state() {
  /usr/bin/python3 - "$1" <<'PY' 2>/dev/null || echo error
import sys
from mutagen.mp4 import MP4
tags = MP4(sys.argv[1]).tags or {}
name = (tags.get("\xa9nam") or [""])[0]
covers = tags.get("covr") or []
print("%s|%d" % (name, len(covers[0]) if covers else -1))
PY
}
ffprobe_clean() { local out; out=$(ffprobe -v error "$1" 2>&1) && [ -z "$out" ]; }
media_md5() { ffmpeg -v error -i "$1" -map 0:a -c copy -f md5 - 2>/dev/null; }

# shape NAME SOURCE [PREPARATION ARGS ...] -- TAG ARGS ...
shape() {
  local label=$1 source=$2
  shift 2
  local prepare=()
  while [ "$1" != -- ]; do prepare+=("$1"); shift; done
  shift
  local before="$work/$label.before" after="$work/$label.after" file="$work/$label.m4a"
  cp "$source" "$before"
  if [ ${#prepare[@]} -gt 0 ]; then
    "$tool" tag "$before" "${prepare[@]}" || { fail "$label: preparation failed"; return; }
  fi
  cp "$before" "$after"
  strace -o "$work/$label.trace" -y -e trace=write,pwrite64,fsync,fdatasync,ftruncate,copy_file_range,rename \
    "$tool" tag "$after" "$@" ||
    { fail "$label: the clean run failed"; return; }
  cmp -s "$before" "$after" && { fail "$label: the clean run wrote nothing"; return; }
  local old_state new_state media
  media=$(media_md5 "$before")
  old_state=$(mutagen_state "$before")
  new_state=$(mutagen_state "$after")

  local call count ordinals from rc state
  # The file, or the new file a rewrite builds beside it (the directory's
  # sync of a rewrite is a call on the folder: $work itself).
  touches() { grep -E "<$1>|<$(dirname "$1")/\.$(basename "$1")\.zelmp4-new>|rename\(\"$(dirname "$1")/|<$(dirname "$1")>"; }
  for call in write pwrite64 fsync fdatasync ftruncate copy_file_range rename; do
    # Which calls of the kind went to the file, counted among all of them
    # (a sanitized tool writes to pipes of its own too).
    ordinals=$(grep "^$call(" "$work/$label.trace" | grep -n . | touches "$after" | cut -d: -f1)
    count=$(echo $ordinals | wc -w)
    [ "$count" -gt 0 ] || continue
    # The call alone, and every call from it on (the roll-back's too).
    local each='& &+'
    [ "$sanitized" = 1 ] && [ "$call" = write ] && each='&'
    for from in $(printf '%s\n' $ordinals | sed "s/.*/$each/"); do
      cp "$before" "$file"
      strace -o "$work/injected.trace" -y -e trace=$call -e inject=$call:error=EIO:when=$from \
        "$tool" tag "$file" "$@" 2>/dev/null
      rc=$?
      # A sanitized tool checks memory by writing to a pipe of its own, and
      # stops with a failed check of its own when that write fails too.
      if grep "(INJECTED)" "$work/injected.trace" | grep -qE '^write\([3-9][0-9]*<pipe:'; then
        continue
      fi
      grep "(INJECTED)" "$work/injected.trace" | touches "$file" | grep -q . ||
        fail "$label: $call $from of $count did not reach the file"
      # A sanitizer checks memory through writes to a pipe of its own; when
      # they fail too it stops the process with a message it cannot write
      # either (the trace has it), and the run says nothing of the tool.
      if grep -q 'CHECK failed' "$work/injected.trace"; then
        echo "$label: $call $from of $count broke the sanitizer's own writes; not judged"
        rm -f "$work/.$label.m4a.zelmp4-new"
        continue
      fi
      [ -e "$work/.$label.m4a.zelmp4-new" ] && fail "$label: $call $from of $count left the rewrite's new file"
      rm -f "$work/.$label.m4a.zelmp4-new"
      if [ $rc -eq 0 ]; then
        # A rewrite that fails before its rename gives way to writing in
        # place: the edit is then in the file, and exit 0 says so.
        state=$(mutagen_state "$file")
        if ! cmp -s "$file" "$after" && { ! ffprobe_clean "$file" || [ "$state" != "$new_state" ] ||
          [ "$(media_md5 "$file")" != "$media" ]; }; then
          fail "$label: $call $from of $count failed and the tool exited 0, yet the file is not the new state ($state)"
        fi
        continue
      fi
      if cmp -s "$file" "$before" || cmp -s "$file" "$after"; then
        continue
      fi
      # Laid out differently, it must still read as one whole state.
      state=$(mutagen_state "$file")
      if ! ffprobe_clean "$file" || [ "$(media_md5 "$file")" != "$media" ] ||
        { [ "$state" != "$old_state" ] && [ "$state" != "$new_state" ]; }; then
        fail "$label: $call $from of $count left a file that is neither state (mutagen: $state)"
      fi
    done
    echo "$label: $count ${call}s injected"
  done
}

shape append "$data/aac_moov_end.m4a" -- name="A new name"
shape move "$data/aac_faststart.m4a" -- name="Moved" cover="$data/cover.jpg"
shape replace "$data/tagged_cover.m4a" -- name="Replaced" cover="$data/cover.png"
shape shrink "$data/aac_moov_end.m4a" cover="$data/cover.jpg" -- cover="$data/cover.png"
# Removals and additions of one run are one save: a failure never leaves the
# tags removed and the new ones absent.
shape remove_and_add "$data/tagged_cover.m4a" -- --remove-all name="Only this" --cover "$data/cover.png"

[ "$failures" -eq 0 ] || exit 1
echo "all injected failures reported and every file whole"
