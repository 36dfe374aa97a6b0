#!/usr/bin/env bash
# libzelmp4 as a host meets it: it exports exactly the calls its header
# declares and its Debian symbols file, version script and Windows .def
# list, each in the version node the symbols file gives it; the
# header is valid C99 and C++, beside the other library's header too; and
# the README's example is this tree's tests/consumers/zelmp4_app.c, builds
# without a warning, and tags a file as mutagen then reads it.
set -euo pipefail

library="${ZEL_PUBLIC_LIBRARY_PATH:?ZEL_PUBLIC_LIBRARY_PATH names the built libzelmp4}"
source_dir="${ZEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
data="${ZEL_TEST_DATA_DIR:-$source_dir/tests/data}"
header="$source_dir/include/zelmp4/zelmp4.h"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

declared="$(grep -o 'ZELMP4_CCONV zelmp4_[a-z_]*(' "$header" | sed 's/ZELMP4_CCONV \(.*\)(/\1/' | LC_ALL=C sort)"
symbols="$source_dir/packaging/debian/libzelmp4-1.symbols"
listed="$(sed -n 's/^ \(zelmp4_[a-z_]*\)@ZELMP4_API_1\.[0-9]* .*/\1/p' "$symbols" | LC_ALL=C sort)"
versioned="$(sed -n 's/^ \(zelmp4_[a-z_]*@ZELMP4_API_1\.[0-9]*\) .*/\1/p' "$symbols" | sed 's/@/@@/' | LC_ALL=C sort)"
exported="$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort)"
[ "$(wc -l <<<"$declared")" -ge 40 ] || fail "the header declares too few calls: $declared"
[ "$declared" = "$listed" ] || fail "header and symbols file differ: $(diff <(echo "$declared") <(echo "$listed"))"
for list in "$source_dir/src/zelmp4/zelmp4.map" "$source_dir/src/zelmp4/zelmp4.def"; do
  named="$(sed -n 's/^ *\(zelmp4_[a-z_]*\);\{0,1\}$/\1/p' "$list" | LC_ALL=C sort)"
  [ "$declared" = "$named" ] || fail "header and $list differ: $(diff <(echo "$declared") <(echo "$named"))"
done
[ "$exported" = "$versioned" ] ||
  fail "exports differ from the symbols file: $(diff <(echo "$versioned") <(echo "$exported"))"
grep -qF "Library soname: [libzelmp4.so.1]" <<<"$(readelf -dW "$library")" || fail "the SONAME is not libzelmp4.so.1"

# Both headers in one C++ and one C99 translation unit: no macro of one
# clashes with the other's.
printf '#include <ZelMp4Metadata.h>\n#include <zelmp4/zelmp4.h>\nint main(void) { return zelmp4_version() > 0 ? 0 : 1; }\n' \
  >"$work/both.c"
for compile in "cc -std=c99" "c++ -x c++ -std=c++17"; do
  $compile -Wall -Wextra -Werror -pedantic -I"$source_dir/include" -c "$work/both.c" -o "$work/both.o" ||
    fail "the headers do not compile together with $compile"
done

# A sanitized library needs its runtime in the program that loads it.
sanitizer_flags=()
if grep -q ' __asan_init$' <<<"$(nm -D --undefined-only "$library")"; then
  sanitizer_flags=(-fsanitize=address,undefined)
fi

# The README's example, as it stands there.
awk '/^## libzelmp4/ { section = 1 } section && /^```c$/ { inside = 1; next } inside && /^```$/ { exit }
  inside { print }' "$source_dir/README.md" >"$work/example.c"
cmp -s "$work/example.c" "$source_dir/tests/consumers/zelmp4_app.c" ||
  fail "the README's example is not tests/consumers/zelmp4_app.c: $(diff "$work/example.c" "$source_dir/tests/consumers/zelmp4_app.c")"
[ "$(wc -l <"$work/example.c")" -le 25 ] || fail "the README's example has grown past 25 lines"
cc -std=c99 -Wall -Wextra -Werror -pedantic "${sanitizer_flags[@]}" -I"$source_dir/include" "$work/example.c" "$library" \
  -Wl,-rpath,"$(dirname "$library")" -o "$work/example" || fail "the README's example does not build"
cp "$data/tagged_cover.m4a" "$work/song.m4a"
[ "$("$work/example" "$work/song.m4a" "$data/cover.png")" = "old title: Old Title" ] || fail "first run"
[ "$("$work/example" "$work/song.m4a" "$data/cover.png")" = "old title: Hello" ] || fail "second run"
/usr/bin/python3 - "$work/song.m4a" <<'PY' || fail "mutagen does not read what the example wrote"
import sys
from mutagen.mp4 import MP4, MP4Cover
tags = MP4(sys.argv[1]).tags
assert tags["\u00a9nam"] == ["Hello"], tags.get("\u00a9nam")
assert tags["\u00a9ART"] == ["Someone"], tags.get("\u00a9ART")
assert [c.imageformat for c in tags["covr"]] == [MP4Cover.FORMAT_PNG], tags["covr"]
PY
"$work/example" "$work/missing.m4a" "$data/cover.png" 2>"$work/stderr" && fail "a missing file succeeded"
grep -qx 'zelmp4: no such file' "$work/stderr" || fail "a missing file: $(cat "$work/stderr")"

[ "$failures" = 0 ] || exit 1
echo "libzelmp4: exports, headers and the README's example: all good"
