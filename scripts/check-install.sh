#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds three hosts against it,
# the way the README's Install section says: a CMake project with
# find_package, a C program with pkg-config, and a parent project that adds
# the source tree with add_subdirectory (with the test packages hidden from
# it); and libzelmp4's README example with find_package and pkg-config. Each tags a copy of a sample file, writes two chapters and reads them
# back. Then builds the Debian packages (scripts/build-debs.sh), runs lintian
# on each, checks what each holds and how it is hardened, installs all three
# with dpkg into a throwaway root, builds two hosts against that root, and
# removes them again.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
consumers=$root/tests/consumers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# GNUInstallDirs may have chosen lib64 or a multiarch dir.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
say() { printf -- '--- %s\n' "$*"; }

# Runs a host on a fresh copy of the sample, then checks through the
# installed tool that the tags reached the file.
try_host() {
  local name=$1 host=$2 sample=$work/$1.m4a
  cp "$root/tests/data/aac_faststart.m4a" "$sample"
  if ! LD_LIBRARY_PATH=$prefix/$libdir "$host" "$sample"; then
    fail "$name: the host failed"
    return
  fi
  LD_LIBRARY_PATH=$prefix/$libdir "$prefix/bin/zelmp4" info "$sample" --json >"$work/$name.json" ||
    { fail "$name: zelmp4 info failed"; return; }
  jq -e '.[0] | .tags.artist == "Installed Consumer" and .tags.track == [4, 9]
         and ([.chapters.list[] | [.title, .start]] == [["Opening", 0], ["Second half", 1500]])' \
    "$work/$name.json" >/dev/null || fail "$name: tags or chapters not in the file: $(cat "$work/$name.json")"
}

# Runs a libzelmp4 host (the README's example) on a fresh copy of the
# sample with a cover, then checks with mutagen what reached the file.
try_public_host() {
  local name=$1 host=$2 sample=$work/$1.m4a
  cp "$root/tests/data/aac_faststart.m4a" "$sample"
  LD_LIBRARY_PATH=$prefix/$libdir "$host" "$sample" "$root/tests/data/cover.jpg" >/dev/null ||
    { fail "$name: the host failed"; return; }
  /usr/bin/python3 - "$sample" <<'PY' || fail "$name: the title, artist or cover is not in the file"
import sys
from mutagen.mp4 import MP4, MP4Cover
tags = MP4(sys.argv[1]).tags
assert tags["\u00a9nam"] == ["Hello"] and tags["\u00a9ART"] == ["Someone"], tags
assert [c.imageformat for c in tags["covr"]] == [MP4Cover.FORMAT_JPEG]
PY
}

# The README's Install section shows these lines; CI runs them as they stand.
pkg_config_build='cc app.c $(pkg-config --cflags --libs zelmp4metadata) -o app'
readme_lines=("$pkg_config_build"
  'find_package(ZelMp4Metadata 1 REQUIRED)'
  'target_link_libraries(app PRIVATE ZelMp4Metadata::ZelMp4Metadata)'
  'add_subdirectory(${ZELMP4_SOURCE_DIR} zelmp4metadata)')
for line in "${readme_lines[@]}"; do
  grep -qxF "$line" "$root/README.md" || fail "README.md does not show: $line"
  [ "$line" = "$pkg_config_build" ] ||
    grep -qxhF "$line" "$consumers"/*/CMakeLists.txt || fail "no consumer runs: $line"
done

say "install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in include/ZelMp4Metadata.h "$libdir/libZelMp4Metadata.so" "$libdir/libZelMp4Metadata.so.1" \
  "$libdir/cmake/ZelMp4Metadata/ZelMp4MetadataConfig.cmake" \
  "$libdir/cmake/ZelMp4Metadata/ZelMp4MetadataConfigVersion.cmake" \
  "$libdir/pkgconfig/zelmp4metadata.pc" bin/zelmp4 share/doc/ZelMp4Metadata/LICENSE \
  share/doc/ZelMp4Metadata/html/index.html share/doc/ZelMp4Metadata/html/ZelMp4Metadata_8h.html \
  share/doc/ZelMp4Metadata/html/zelmp4_8h.html \
  include/zelmp4/zelmp4.h "$libdir/libzelmp4.so" "$libdir/libzelmp4.so.1" "$libdir/cmake/zelmp4/zelmp4Config.cmake" \
  "$libdir/cmake/zelmp4/zelmp4ConfigVersion.cmake" "$libdir/pkgconfig/zelmp4.pc"; do
  [ -e "$prefix/$path" ] || fail "not installed: $path"
done
"$prefix/bin/zelmp4" --version >/dev/null || fail "the installed zelmp4 --version failed"

say "find_package(ZelMp4Metadata 1 REQUIRED)"
cmake -S "$consumers/find_package" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/find_package" >/dev/null
try_host find_package_c "$work/find_package/app"
try_host find_package_cxx "$work/find_package/app_cxx"

say "pkg-config --cflags --libs zelmp4metadata"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
mkdir "$work/pkg_config" && cp "$consumers/app.c" "$work/pkg_config/"
(cd "$work/pkg_config" && eval "$pkg_config_build")
try_host pkg_config "$work/pkg_config/app"
[ "$(pkg-config --modversion zelmp4metadata)" = "$(sed -n 's/^#define ZELMP4_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/ZelMp4Metadata.h")" ] ||
  fail "pkg-config's version is not the header's"

say "libzelmp4: find_package(zelmp4 1 REQUIRED) and pkg-config zelmp4"
public_pkg_config_build='cc -std=c99 zelmp4_app.c $(pkg-config --cflags --libs zelmp4) -o example'
cmake -S "$consumers/zelmp4_find_package" -B "$work/zelmp4_find_package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/zelmp4_find_package" >/dev/null
try_public_host zelmp4_find_package "$work/zelmp4_find_package/example"
mkdir "$work/zelmp4_pkg_config" && cp "$consumers/zelmp4_app.c" "$work/zelmp4_pkg_config/"
(cd "$work/zelmp4_pkg_config" && eval "$public_pkg_config_build")
try_public_host zelmp4_pkg_config "$work/zelmp4_pkg_config/example"
[ "$(pkg-config --modversion zelmp4)" = "$(sed -n 's/^#define ZELMP4_LIB_VERSION_TEXT "\(.*\)"$/\1/p' "$prefix/include/zelmp4/zelmp4.h")" ] ||
  fail "pkg-config's version of zelmp4 is not the header's"

say "add_subdirectory, without the test packages"
cmake --no-warn-unused-cli -S "$consumers/subproject" -B "$work/subproject" -DZELMP4_SOURCE_DIR="$root" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON >/dev/null
cmake --build "$work/subproject" -j "$(nproc)" >/dev/null
[ -z "$(find "$work/subproject" -name zelmp4 -type f)" ] || fail "the subproject built the tool"
try_host subproject "$work/subproject/app"

say "Debian packages: build, lintian, install into a throwaway root, a host, removal"
debs=$work/debs
ZEL_JOBS=${ZEL_JOBS:-$(nproc)} "$root/scripts/build-debs.sh" "$debs" >"$work/build-debs.log" 2>&1 ||
  { tail -40 "$work/build-debs.log" >&2; echo "FAIL: scripts/build-debs.sh failed" >&2; exit 1; }
packages=(libzelmp4metadata1 libzelmp4metadata-dev libzelmp4-1 libzelmp4-dev zelmp4)
deb_of() { ls "$debs/$1"_*.deb; }
for package in "${packages[@]}"; do
  deb=$(deb_of "$package") || { fail "no $package package"; continue; }
  dpkg-deb -f "$deb" Package Version Depends | sed "s/^/  /"
  # Any error or warning fails, and the only override is the one the
  # packages ship for not being uploaded to Debian (no bug to close).
  lintian --fail-on none --display-info --pedantic --show-overrides "$deb" >"$work/lintian.txt" 2>&1 ||
    fail "lintian could not check $package: $(cat "$work/lintian.txt")"
  sed -n 's/^[IPX]: /  lintian: /p' "$work/lintian.txt"
  if grep -E '^[EW]:|^O:' "$work/lintian.txt" | grep -v '^O: [^:]*: initial-upload-closes-no-bugs ' >&2; then
    fail "lintian on $package reports the above"
  fi
done

# What each package must hold (a path as dpkg-deb -c lists it), and must not.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# libzelmp4's file carries its own version, which its minor releases raise.
public_version=$(sed -n 's/^#define ZELMP4_LIB_VERSION_TEXT "\(.*\)"$/\1/p' "$root/include/zelmp4/zelmp4.h")
contents="libzelmp4metadata1 ./usr/lib/$multiarch/libZelMp4Metadata.so.1.0.0
libzelmp4metadata1 ./usr/lib/$multiarch/libZelMp4Metadata.so.1 -> libZelMp4Metadata.so.1.0.0
libzelmp4metadata-dev ./usr/include/ZelMp4Metadata.h
libzelmp4metadata-dev ./usr/share/doc/libzelmp4metadata-dev/html/index.html
libzelmp4metadata-dev ./usr/share/doc/libzelmp4metadata-dev/html/jquery.js -> ../../../javascript/jquery/jquery.js
libzelmp4-dev ./usr/share/doc/libzelmp4-dev/html/zelmp4_8h.html
libzelmp4-dev ./usr/share/doc/libzelmp4-dev/html/jquery.js -> ../../../javascript/jquery/jquery.js
libzelmp4metadata-dev ./usr/lib/$multiarch/libZelMp4Metadata.so -> libZelMp4Metadata.so.1
libzelmp4metadata-dev ./usr/lib/$multiarch/pkgconfig/zelmp4metadata.pc
libzelmp4metadata-dev ./usr/lib/$multiarch/cmake/ZelMp4Metadata/ZelMp4MetadataConfig.cmake
libzelmp4metadata-dev ./usr/lib/$multiarch/cmake/ZelMp4Metadata/ZelMp4MetadataConfigVersion.cmake
libzelmp4metadata-dev ./usr/lib/$multiarch/cmake/ZelMp4Metadata/ZelMp4MetadataTargets.cmake
libzelmp4-1 ./usr/lib/$multiarch/libzelmp4.so.$public_version
libzelmp4-1 ./usr/lib/$multiarch/libzelmp4.so.1 -> libzelmp4.so.$public_version
libzelmp4-dev ./usr/include/zelmp4/zelmp4.h
libzelmp4-dev ./usr/lib/$multiarch/libzelmp4.so -> libzelmp4.so.1
libzelmp4-dev ./usr/lib/$multiarch/pkgconfig/zelmp4.pc
libzelmp4-dev ./usr/lib/$multiarch/cmake/zelmp4/zelmp4Config.cmake
libzelmp4-dev ./usr/lib/$multiarch/cmake/zelmp4/zelmp4ConfigVersion.cmake
libzelmp4-dev ./usr/lib/$multiarch/cmake/zelmp4/zelmp4Targets.cmake
zelmp4 ./usr/bin/zelmp4
zelmp4 ./usr/share/man/man1/zelmp4.1.gz
zelmp4 ./usr/share/bash-completion/completions/zelmp4"
for package in "${packages[@]}"; do
  contents+="
$package ./usr/share/doc/$package/copyright
$package ./usr/share/doc/$package/changelog.Debian.gz
$package ./usr/share/doc/$package/changelog.gz"
done
while read -r package path; do
  deb=$(deb_of "$package") || continue
  listing=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
  grep -qxF "$path" <<<"$listing" || fail "$package lacks $path"
done <<<"$contents"
library_deb=$(deb_of libzelmp4metadata1)
dpkg-deb -c "$library_deb" | grep -E '\.h$|\.so$|bin/' && fail "the library package holds development files or programs"
grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb --ctrl-tarfile "$library_deb" | tar -xOf - ./triggers)" ||
  fail "the library package has no ldconfig trigger"
# The symbols file dpkg-gensymbols checked the library against is the one
# shipped, and it is the list the export test holds the build to.
cmp -s <(dpkg-deb --ctrl-tarfile "$library_deb" | tar -xOf - ./symbols | grep '^ ') \
  <(grep '^ ' "$root/packaging/debian/libzelmp4metadata1.symbols") ||
  fail "the packaged symbols file is not packaging/debian/libzelmp4metadata1.symbols"
public_library_deb=$(deb_of libzelmp4-1)
dpkg-deb -c "$public_library_deb" | grep -E '\.h$|\.so$|bin/' && fail "libzelmp4-1 holds development files or programs"
cmp -s <(dpkg-deb --ctrl-tarfile "$public_library_deb" | tar -xOf - ./symbols | grep '^ ') \
  <(grep '^ ' "$root/packaging/debian/libzelmp4-1.symbols") ||
  fail "the packaged symbols file is not packaging/debian/libzelmp4-1.symbols"
# The tool is a host of libzelmp4 alone.
zelmp4_depends=$(dpkg-deb -f "$(deb_of zelmp4)" Depends)
grep -q 'libzelmp4-1 (>= ' <<<"$zelmp4_depends" || fail "zelmp4 does not depend on libzelmp4-1"
grep -q 'libzelmp4metadata1' <<<"$zelmp4_depends" && fail "zelmp4 depends on libzelmp4metadata1"

# Hardening, read from the binaries: full RELRO (-z relro -z now), the
# stack protector, _FORTIFY_SOURCE (a checked libc call), a PIE tool.
# lintian's informational hardening-no-fortify-functions on the library
# counts only the calls on its own list; the library's checked call,
# __memcpy_chk, is not on it, and its fread calls read into buffers whose
# size the compiler cannot know.
dpkg-deb -x "$library_deb" "$work/unpacked"
dpkg-deb -x "$(deb_of zelmp4)" "$work/unpacked"
dpkg-deb -x "$public_library_deb" "$work/unpacked"
for binary in "$work/unpacked/usr/lib/$multiarch/libZelMp4Metadata.so.1.0.0" "$work/unpacked/usr/bin/zelmp4" \
  "$work/unpacked/usr/lib/$multiarch/libzelmp4.so.$public_version"; do
  name=$(basename "$binary")
  imports=$(nm -D --undefined-only "$binary")
  readelf -lW "$binary" | grep GNU_RELRO >/dev/null || fail "$name: no RELRO"
  readelf -dW "$binary" | grep 'FLAGS_1.*NOW' >/dev/null || fail "$name: not linked with -z now"
  grep -q '__stack_chk_fail' <<<"$imports" || fail "$name: no stack protector"
  # libzelmp4 holds no call the compiler can check (no copy into a buffer of
  # known size); it is compiled in the same build, with the same flags, as
  # libZelMp4Metadata, whose checked call shows that _FORTIFY_SOURCE reached
  # the compiler.
  [[ "$name" == libzelmp4.so.* ]] || grep -Eq '__[a-z]+_chk@' <<<"$imports" || fail "$name: no fortified calls"
  readelf -dW "$binary" | grep -E 'RPATH|RUNPATH' && fail "$name: carries a run path"
  file "$binary" | grep 'not stripped' && fail "$name: not stripped"
done
readelf -dW "$work/unpacked/usr/bin/zelmp4" | grep 'FLAGS_1.*PIE' >/dev/null || fail "zelmp4: not a PIE"

# A throwaway root with its own dpkg database, holding the records of the
# system packages the three depend on, so that dpkg checks the Depends
# without --force-depends. The packages have no maintainer scripts; the
# ldconfig trigger has no taker in this root.
system_root=$work/root
mkdir -p "$system_root/var/lib/dpkg/info" "$system_root/var/lib/dpkg/updates" "$system_root/var/lib/dpkg/triggers"
for package in "${packages[@]}"; do dpkg-deb -f "$(deb_of "$package")" Depends; done | tr ',' '\n' |
  sed 's/[(|].*//; s/ //g' | grep -v '^libzelmp4metadata\|^libzelmp4-\|^$' | sort -u |
  while read -r dependency; do
    # An Architecture: all package has no architecture in its name.
    dpkg-query -s "$dependency:$(dpkg --print-architecture)" 2>/dev/null || dpkg-query -s "$dependency" || true
    echo
  done >"$system_root/var/lib/dpkg/status"
# Their file lists are left empty: none of their files is in the root.
dpkg-query --admindir="$system_root/var/lib/dpkg" -W -f='${binary:Package}\n' |
  while read -r dependency; do : >"$system_root/var/lib/dpkg/info/$dependency.list"; done
root_dpkg() { dpkg --root="$system_root" --log=/dev/null "$@"; }
debs_to_install=()
for package in "${packages[@]}"; do debs_to_install+=("$(deb_of "$package")"); done
root_dpkg -i "${debs_to_install[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg -i into the root: $(cat "$work/dpkg.log")"
for package in "${packages[@]}"; do
  [ "$(dpkg-query --admindir="$system_root/var/lib/dpkg" -W -f='${Status}' "$package")" = "install ok installed" ] ||
    fail "$package is not installed in the root"
done
prefix=$system_root/usr libdir=lib/$multiarch
grep -qx 'prefix=/usr' "$prefix/$libdir/pkgconfig/zelmp4metadata.pc" ||
  fail "the package's pkg-config file does not name /usr"
# A host built against the root: the CMake package finds it there, and
# pkg-config reads its file with the root as the sysroot.
cmake -S "$consumers/find_package" -B "$work/deb_find_package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
  cmake --build "$work/deb_find_package" >/dev/null || fail "find_package against the installed packages"
grep -qx "ZelMp4Metadata_DIR:PATH=$prefix/$libdir/cmake/ZelMp4Metadata" "$work/deb_find_package/CMakeCache.txt" ||
  fail "find_package did not find the root's package"
try_host deb_find_package "$work/deb_find_package/app"
mkdir "$work/deb_pkg_config" && cp "$consumers/app.c" "$work/deb_pkg_config/"
(cd "$work/deb_pkg_config" && unset PKG_CONFIG_PATH &&
  export PKG_CONFIG_SYSROOT_DIR=$system_root PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig &&
  eval "$pkg_config_build") || fail "pkg-config build against the installed packages"
try_host deb_pkg_config "$work/deb_pkg_config/app"
cmake -S "$consumers/zelmp4_find_package" -B "$work/deb_zelmp4_find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null && cmake --build "$work/deb_zelmp4_find_package" >/dev/null ||
  fail "find_package(zelmp4) against the installed packages"
try_public_host deb_zelmp4_find_package "$work/deb_zelmp4_find_package/example"
mkdir "$work/deb_zelmp4_pkg_config" && cp "$consumers/zelmp4_app.c" "$work/deb_zelmp4_pkg_config/"
(cd "$work/deb_zelmp4_pkg_config" && unset PKG_CONFIG_PATH &&
  export PKG_CONFIG_SYSROOT_DIR=$system_root PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig &&
  eval "$public_pkg_config_build") || fail "pkg-config zelmp4 build against the installed packages"
try_public_host deb_zelmp4_pkg_config "$work/deb_zelmp4_pkg_config/example"
grep -q 'Name: ZELMP4_API_1.0 ' <<<"$(readelf -VW "$work/deb_zelmp4_pkg_config/example")" ||
  fail "the libzelmp4 host built against the packages needs no ZELMP4_API_1.0"
# A host records the version node of each export it calls, so a library
# without that node is refused when the host starts.
needed_versions=$(readelf -VW "$work/deb_pkg_config/app")
grep -q 'Name: ZELMP4_1.0 ' <<<"$needed_versions" ||
  fail "the host built against the packages needs no ZELMP4_1.0: $needed_versions"
root_dpkg --purge "${packages[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg --purge in the root: $(cat "$work/dpkg.log")"
# dpkg removes the directories it made once they are empty.
left=$(find "$system_root/usr" 2>/dev/null || true)
[ -z "$left" ] || fail "left in the root after removal: $left"

[ "$failures" = 0 ] || { echo "check-install: $failures failures" >&2; exit 1; }
say "install, hosts and Debian packages: all good"
