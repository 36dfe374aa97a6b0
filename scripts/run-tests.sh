#!/usr/bin/env bash
# Runs every test: the build with warnings as errors, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, libzelmp4's thread test
# under ThreadSanitizer, the fuzz targets briefly,
# the reference documentation, an install with three hosts built against it
# and the Debian packages (lintian, a throwaway root), the source archive
# built and tested from a clean unpack, and the Windows modules (32-bit and
# x64), their archives and the x64 tool under wine.
#   scripts/run-tests.sh            everything
#   ZEL_SKIP_WINDOWS=1 ZEL_SKIP_FUZZ=1 scripts/run-tests.sh   the Linux builds only
#   ZEL_JOBS=N scripts/run-tests.sh   at most N jobs at once (default: all cores)
# Missing Debian packages are installed first (ZEL_SKIP_INSTALL=1 skips that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZEL_JOBS:-$(nproc)}

# Each step's heading shows how long the one before it took.
step_start=$SECONDS
step() {
  printf '\n=== %s  (previous step: %d s)\n' "$*" $((SECONDS - step_start))
  step_start=$SECONDS
}

"$root/scripts/install-deps.sh" all

step "build with -Werror"
cmake -S "$root" -B "$root/build/release" -DZEL_WERROR=ON -DZEL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$root/build/release" -j "$jobs"
step "tests"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

step "reference documentation, warnings as errors"
cmake --build "$root/build/release" --target docs

step "install into a temporary prefix, three hosts, the Debian packages"
"$root/scripts/check-install.sh" "$root/build/release"

step "the source archive: complete, and it builds and passes the unit tests from a clean unpack"
"$root/scripts/check-source-package.sh" "$root/build/release"

step "build with ASan+UBSan"
cmake -S "$root" -B "$root/build/asan" -DZEL_WERROR=ON -DZEL_BUILD_TESTS=ON -DZEL_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build/asan" -j "$jobs"
step "tests under ASan+UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

step ".NET binding: built with mcs, tested under mono against the release and the ASan+UBSan library"
"$root/bindings/dotnet/run-tests.sh" "$root/build/release" "$root/build/asan"

step "libzelmp4's thread test under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -DZEL_BUILD_TESTS=ON -DZEL_WERROR=ON -DZEL_SANITIZE_THREAD=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target zelmp4_threads_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 timeout 600 "$root/build/tsan/tests/zelmp4_threads_test"

if [ "${ZEL_SKIP_FUZZ:-0}" != 1 ]; then
  step "fuzz targets, 30 s each"
  "$root/fuzz/run-fuzzers.sh" 30
fi

if [ "${ZEL_SKIP_WINDOWS:-0}" != 1 ]; then
  step "Windows modules (32-bit and x64), their archives and the x64 tool under wine"
  "$root/windows/run-windows-tests.sh"
fi

step "all tests passed"
