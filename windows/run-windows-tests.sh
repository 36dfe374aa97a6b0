#!/usr/bin/env bash
# The whole Windows step: cross-build ZelMp4Metadata.dll and win_test.exe,
# check the module's export and import tables, run the test program under
# wine in a fresh prefix, and check the files it wrote with ffprobe and
# mutagen.
#
# Environment: ZEL_WINDOWS_BUILD_DIR (default build-win), ZEL_WINDOWS_TEST_FILES
# (names in tests/data), ZEL_JOBS (default: all cores).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZEL_WINDOWS_BUILD_DIR:-$root/build-win}
test_files=${ZEL_WINDOWS_TEST_FILES:-aac_faststart.m4a aac_moov_end.m4a h264_aac.mp4 tagged_cover.m4a chapters_ffmpeg.m4a}
jobs=${ZEL_JOBS:-$(nproc)}
python=/usr/bin/python3  # the one with mutagen

echo "== cross build in $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DZEL_WERROR=ON >/dev/null
cmake --build "$build" --target ZelMp4Metadata win_test link_test -j "$jobs"
dll="$build/src/ZelMp4Metadata.dll"
test_program="$build/windows/win_test.exe"
link_program="$build/windows/link_test.exe"

echo "== export and import tables"
"$root/windows/check-exports.sh" "$dll"

# Loading and unloading run none of the library's own code: its objects hold
# no static constructor or destructor (.ctors, .dtors) and register nothing to
# run at unload (atexit, _onexit, or the guard of a function-local static).
echo "== no code of the library's own at load or unload"
objects=("$build/src/libzelmp4_platform.a" "$build/src/libzelmp4_container.a" "$build/src/libzelmp4_editor.a"
    "$build"/src/CMakeFiles/ZelMp4Metadata.dir/api/*.obj)
for object in "${objects[@]}"; do
    if [[ ! -f "$object" ]]; then
        echo "missing $object: the build's layout changed" >&2
        exit 1
    fi
done
if i686-w64-mingw32-objdump -h "${objects[@]}" | grep -E '[[:space:]]\.(ctors|dtors)'; then
    echo "the library's objects above hold static constructors or destructors" >&2
    exit 1
fi
if i686-w64-mingw32-nm -A -u "${objects[@]}" | grep -E '(atexit|_onexit|__cxa_guard_acquire)$'; then
    echo "the library's objects above register code to run at unload" >&2
    exit 1
fi

work=$(mktemp -d)
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installer: the test programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    timeout 60 wineserver -w || true
    rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT

# Runs a Windows program; wine's own messages go to stderr.
run_under_wine() {
    local status=0
    timeout 180 wine "$@" || status=$?
    timeout 60 wineserver -w || true
    if ((status != 0)); then
        echo "$1 failed with status $status" >&2
        exit 1
    fi
}

# The loader finds a module bound at link time next to the program.
echo "== link_test.exe, bound through the import library (prefix $WINEPREFIX)"
mkdir "$work/host"
cp "$dll" "$link_program" "$work/host/"
(cd "$work/host" && run_under_wine link_test.exe)

# The same battery over each layout: moov before or after mdat, a video
# track first, a file that already holds tags, a cover and chapters.
for name in $test_files; do
    folder="$work/${name%.*}"
    mkdir "$folder"
    cp "$root/tests/data/$name" "$folder/source.m4a"
    echo "== win_test.exe on $name"
    run_under_wine "$test_program" "$(winepath -w "$dll")" "$(winepath -w "$folder")"
    echo "== the files written from $name, read by ffprobe and mutagen"
    "$python" "$root/windows/check_written_files.py" "$folder"
done
