#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when any is missing.
#   scripts/install-deps.sh build   what building the library and tool needs
#   scripts/install-deps.sh all     also every test (peers, fuzzing, the Windows build under wine)
#   scripts/install-deps.sh bench   the build and the peer libraries the benchmarks compare against
# Runs apt-get as root, or through sudo when it is there; a user who is neither
# is told which packages to install. ZEL_SKIP_INSTALL=1 does nothing.
set -euo pipefail
[ "${ZEL_SKIP_INSTALL:-0}" = 1 ] && exit 0

build_packages=(cmake make g++ pkg-config nlohmann-json3-dev)
test_packages=(clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
  ffmpeg python3-mutagen atomicparsley libimage-exiftool-perl mediainfo jq binutils strace
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 lld doxygen libjs-jquery dpkg-dev debhelper lintian file
  mono-mcs mono-runtime)

# Only the benchmarks compare against TagLib; CI's tests do not need it.
bench_packages=(libtag1-dev ffmpeg)

packages=("${build_packages[@]}")
[ "${1:-all}" = all ] && packages+=("${test_packages[@]}")
[ "${1:-all}" = bench ] && packages+=("${bench_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "install-deps.sh: these Debian packages are missing: ${missing[*]}"
      echo "Installing them needs root, and sudo is not installed. As root, run:"
      case " ${missing[*]} " in
        *:i386*) echo "  su -c 'dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends ${missing[*]}'" ;;
        *) echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" ;;
      esac
      echo "then run this command again (or set ZEL_SKIP_INSTALL=1 to go on without them)."
    } >&2
    exit 1
  fi
  sudo=sudo
fi
case " ${missing[*]} " in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
