#!/usr/bin/env bash
# Builds the Debian packages from this source tree with dpkg-buildpackage:
# libzelmp4metadata1 (the library), libzelmp4metadata-dev (header, .so link,
# CMake package, pkg-config file) and zelmp4 (the tool), and puts them, with
# their debug symbols (-dbgsym), in OUT_DIR. The tree is copied first, with
# packaging/debian as its debian/, so the source stays untouched.
#   scripts/build-debs.sh OUT_DIR
# Needs dpkg-dev and debhelper (scripts/install-deps.sh all installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build-debs.sh OUT_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
project_version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt")
[ "${version%-*}" = "$project_version" ] || {
  echo "build-debs.sh: packaging/debian/changelog is at $version, the project at $project_version;" \
    "add a changelog entry (dch -v $project_version-1)" >&2
  exit 1
}

# A git checkout gives its files (committed or not, but not ignored ones such
# as build trees); an unpacked source tarball is copied whole.
src=$work/zelmp4metadata-$project_version
mkdir "$src"
if git -C "$root" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -C "$src" -xf -
else
  tar -C "$root" --exclude=./build --exclude='./build/*' -cf - . | tar -C "$src" -xf -
fi
cp -r "$root/packaging/debian" "$src/debian"

(cd "$src" && DEB_BUILD_OPTIONS="parallel=${ZEL_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -uc -us)
cp "$work"/*.deb "$out"/
