#!/usr/bin/env bash
# The module exports exactly the functions of its checked list, each in its
# version node; every export is a function; and none of its objects needs
# code to run when it is loaded (no dynamic initialisation of statics).
# The list is the Debian symbols file: a symbol added to or dropped from the
# version script fails here until the list says so too.
set -euo pipefail

library="${ZEL_LIBRARY_PATH:?ZEL_LIBRARY_PATH names the built module}"
source_dir="${ZEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
list="$source_dir/packaging/debian/libzelmp4metadata1.symbols"
[ -f "$library" ] || { echo "no module at $library" >&2; exit 1; }

# " name@NODE 1.0.0" lines; the header and "* field" lines are not symbols.
expected="$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$list" | LC_ALL=C sort)"
[ "$(grep -c '@ZELMP4_' <<<"$expected")" -ge 13 ] || { echo "the list $list names too few symbols" >&2; exit 1; }

# nm -D shows a default version as name@@NODE and the node itself as an
# absolute symbol (A) named NODE; both are written name@NODE here, as in the list.
actual="$(nm -D --defined-only "$library" |
    awk '$2 == "A" && $3 !~ /@/ { $3 = $3 "@" $3 } { sub(/@@/, "@", $3); print $3 }' | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from $list (< listed, > exported):" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
    exit 1
fi

# Every exported symbol but the version node is a function.
if nm -D --defined-only "$library" | awk '$2 != "A" && $2 != "T" { bad = 1 } END { exit !bad }'; then
    echo "an export is not a function:" >&2
    nm -D --defined-only "$library" >&2
    exit 1
fi

# The compiler names the initialiser of a translation unit's statics _GLOBAL__sub_I_<file>.
initialisers="$(nm "$library" | grep -E '_GLOBAL__sub_I|_GLOBAL__sub_D' || true)"
if [ -n "$initialisers" ]; then
    echo "static objects with constructors or destructors:" >&2
    echo "$initialisers" >&2
    exit 1
fi
echo "ok: $(grep -c . <<<"$expected") listed symbols exported in their version node, no static initialisers"
