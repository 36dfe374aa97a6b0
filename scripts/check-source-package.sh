#!/usr/bin/env bash
# Makes the source archive from a configured build dir and shows that it is
# complete: it holds exactly the files the source tree keeps (under git: the
# tracked files and the new ones not ignored), and a clean unpack builds with
# warnings as errors and passes the unit tests, or with --all-tests every
# test.
#   scripts/check-source-package.sh BUILD_DIR [--all-tests]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-source-package.sh BUILD_DIR [--all-tests]}" && pwd)
all_tests=${2:-}
jobs=${ZEL_JOBS:-$(nproc)}

version=$(sed -n -E 's/^#define ZELMP4_VERSION_STRING "(.*)"$/\1/p' "$root/include/ZelMp4Metadata.h")
name=ZelMp4Metadata-$version
(cd "$build" && cpack --config CPackSourceConfig.cmake >/dev/null)
archive=$build/$name.tar.gz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A tool test runs the built tool as another user, who must reach it.
chmod 755 "$work"
tar -xzf "$archive" -C "$work"
unpacked=$work/$name
[ -f "$unpacked/CMakeLists.txt" ] || { echo "$name.tar.gz does not unpack to $name/" >&2; exit 1; }

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files --cached --others --exclude-standard | while IFS= read -r file; do
    [ -f "$file" ] && printf '%s\n' "$file"
  done | LC_ALL=C sort -u) >"$work/kept"
  (cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/packed"
  if ! cmp -s "$work/kept" "$work/packed"; then
    echo "$name.tar.gz differs from the files the tree keeps (< kept only, > packed only):" >&2
    diff "$work/kept" "$work/packed" >&2 || true
    exit 1
  fi
  echo "$name.tar.gz holds the $(wc -l <"$work/kept") files the tree keeps"
fi

cmake -S "$unpacked" -B "$work/build" -DZEL_WERROR=ON -DZEL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
if [ "$all_tests" = --all-tests ]; then
  ctest --test-dir "$work/build" --output-on-failure -j "$jobs"
else
  ctest --test-dir "$work/build" --output-on-failure -j "$jobs" -L unit
fi
echo "$name.tar.gz builds and passes its tests from a clean unpack"
