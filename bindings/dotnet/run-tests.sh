#!/usr/bin/env bash
# Builds the .NET binding and its tests with Mono's mcs and runs them with
# mono against the libzelmp4 of a build folder; given a sanitizer build
# folder too, runs them again against its libzelmp4 under AddressSanitizer
# and UndefinedBehaviorSanitizer, failing on any error and on any leak of
# memory the library allocated (a buffer the binding did not release).
#   bindings/dotnet/run-tests.sh BUILD_DIR [ASAN_BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-tests.sh BUILD_DIR [ASAN_BUILD_DIR]}" && pwd)
out=$build/dotnet
mkdir -p "$out"
# C# 5: what the .NET Framework's own csc.exe takes, as do mcs and every later compiler.
mcs -langversion:5 -warnaserror+ -nologo -target:library -out:"$out/ZelMp4.dll" "$here"/src/*.cs
cp "$here/ZelMp4.dll.config" "$out/"
mcs -langversion:5 -warnaserror+ -nologo -r:"$out/ZelMp4.dll" -out:"$out/BindingTests.exe" "$here"/tests/*.cs

# Only the versioned name, as the runtime package installs it: the library
# is found through ZelMp4.dll.config's mapping or not at all.
run_against() {
    local library=$1 lib=$2
    mkdir -p "$lib"
    ln -sf "$library" "$lib/libzelmp4.so.1"
    LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono --debug "$out/BindingTests.exe" "$out/work"
}
run_against "$build/src/libzelmp4.so.1" "$out/lib"

[ $# -ge 2 ] || exit 0
asan_build=$(cd "$2" && pwd)
echo "== again, against the sanitizer build's libzelmp4"
rm -rf "$out/asan-logs"
mkdir -p "$out/asan-logs"
# Mono's own leaks are many and not ours: only a leak with a frame of the
# library counts, and as they set the exit status, the closing line tells
# whether the tests passed. Mono catches SIGSEGV itself. The library is
# preloaded as well, so that it is still mapped when the leaks are listed
# at exit and its frames are named.
LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so):$asan_build/src/libzelmp4.so.1" \
    ASAN_OPTIONS=detect_leaks=1:handle_segv=0:allow_user_segv_handler=1:log_path="$out/asan-logs/asan" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_against "$asan_build/src/libzelmp4.so.1" "$out/asan-lib" | tee "$out/asan-run.txt" || true
tail -n 1 "$out/asan-run.txt" | grep -q -E '^[0-9]+ passed, 0 failed$'
if grep -l -E "ERROR: AddressSanitizer|runtime error:" "$out"/asan-logs/* 2>/dev/null; then
    cat "$out"/asan-logs/*
    exit 1
fi
found=$(cat "$out"/asan-logs/* 2>/dev/null | awk '
    /^(Direct|Indirect) leak/ { block = $0 "\n"; inside = 1; ours = 0; next }
    inside && NF == 0 { if (ours) printf "%s\n", block; inside = 0; next }
    inside { block = block $0 "\n"; if ($0 ~ /libzelmp4[.]so|src\/zelmp4\//) ours = 1 }
    END { if (inside && ours) printf "%s\n", block }')
if [ -n "$found" ]; then
    echo "memory the library handed out was never released:"
    echo "$found"
    exit 1
fi
echo "no sanitizer error, no leak of the library's memory"
