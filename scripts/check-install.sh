#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds three hosts against it,
# the way the README's Install section says: a CMake project with
# find_package, a C program with pkg-config, and a parent project that adds
# the source tree with add_subdirectory (with the test packages hidden from
# it). Each tags a copy of a sample file, writes two chapters and reads them
# back. Then packs the build with cpack -G DEB and checks the package.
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
  "$prefix/bin/zelmp4" info "$sample" --json >"$work/$name.json" ||
    { fail "$name: zelmp4 info failed"; return; }
  jq -e '.tags.artist == "Installed Consumer" and .tags.track == [4, 9]
         and ([.chapters.list[] | [.title, .start]] == [["Opening", 0], ["Second half", 1500]])' \
    "$work/$name.json" >/dev/null || fail "$name: tags or chapters not in the file: $(cat "$work/$name.json")"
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
    cat "$consumers"/*/CMakeLists.txt | grep -qxF "$line" || fail "no consumer runs: $line"
done

say "install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in include/ZelMp4Metadata.h "$libdir/libZelMp4Metadata.so" "$libdir/libZelMp4Metadata.so.1" \
  "$libdir/cmake/ZelMp4Metadata/ZelMp4MetadataConfig.cmake" \
  "$libdir/cmake/ZelMp4Metadata/ZelMp4MetadataConfigVersion.cmake" \
  "$libdir/pkgconfig/zelmp4metadata.pc" bin/zelmp4 share/doc/ZelMp4Metadata/LICENSE; do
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

say "add_subdirectory, without the test packages"
cmake --no-warn-unused-cli -S "$consumers/subproject" -B "$work/subproject" -DZELMP4_SOURCE_DIR="$root" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON >/dev/null
cmake --build "$work/subproject" -j "$(nproc)" >/dev/null
[ -z "$(find "$work/subproject" -name zelmp4 -type f)" ] || fail "the subproject built the tool"
try_host subproject "$work/subproject/app"

say "cpack -G DEB"
rm -f "$build"/zelmp4metadata_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zelmp4metadata_*.deb)
dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'
dpkg-deb -f "$deb" Package Version Depends
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for pattern in './usr/bin/zelmp4' './usr/include/ZelMp4Metadata.h' \
  './usr/lib/(.*/)?libZelMp4Metadata.so' './usr/lib/(.*/)?libZelMp4Metadata.so.1' \
  './usr/lib/(.*/)?libZelMp4Metadata.so.1.0.0' './usr/lib/(.*/)?pkgconfig/zelmp4metadata.pc' \
  './usr/lib/(.*/)?cmake/ZelMp4Metadata/ZelMp4MetadataConfig.cmake' \
  './usr/lib/(.*/)?cmake/ZelMp4Metadata/ZelMp4MetadataConfigVersion.cmake' \
  './usr/lib/(.*/)?cmake/ZelMp4Metadata/ZelMp4MetadataTargets.cmake'; do
  grep -Eqx "$pattern" <<<"$listing" || fail "the package lacks $pattern"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6; do
  grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
done
dpkg-deb -x "$deb" "$work/deb"
pc_file=$(find "$work/deb" -name zelmp4metadata.pc)
grep -qx 'prefix=/usr' "$pc_file" || fail "the package's pkg-config file does not name /usr"

[ "$failures" = 0 ] || { echo "check-install: $failures failures" >&2; exit 1; }
say "install, hosts and package: all good"
