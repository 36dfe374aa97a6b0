#!/usr/bin/env bash
# The whole Windows step, for 32-bit Windows and x64 side by side: for each,
# cross-build ZelMp4Metadata.dll and its test programs, check the module's
# export and import tables, run the test programs under wine in a fresh
# prefix of that architecture, and check the files they wrote with ffprobe
# and mutagen. The two architectures build and run at the same time, each
# with its own build folder, prefix and wine server; each one's log is
# printed when it ends.
#
# Environment: ZEL_WINDOWS_ARCHES (default "win32 win64"), ZEL_WINDOWS_BUILD_DIR
# (default build-win; one folder per architecture below it),
# ZEL_WINDOWS_TEST_FILES (names in tests/data), ZEL_JOBS (default: all cores,
# shared between the architectures).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${ZEL_WINDOWS_BUILD_DIR:-$root/build-win}
arches=${ZEL_WINDOWS_ARCHES:-win32 win64}
test_files=${ZEL_WINDOWS_TEST_FILES:-aac_faststart.m4a aac_moov_end.m4a h264_aac.mp4 tagged_cover.m4a chapters_ffmpeg.m4a}
jobs=${ZEL_JOBS:-$(nproc)}
python=/usr/bin/python3 # the one with mutagen

read -r -a arch_list <<<"$arches"
jobs_per_arch=$((jobs / ${#arch_list[@]}))
((jobs_per_arch >= 1)) || jobs_per_arch=1

# Runs a Windows program in the current prefix; wine's own messages go to
# stderr.
run_under_wine() {
    local status=0
    timeout 300 wine "$@" || status=$?
    timeout 60 wineserver -w || true
    if ((status != 0)); then
        echo "$1 failed with status $status" >&2
        exit 1
    fi
}

# Every step for one architecture (win32 or win64); exits non-zero on the
# first failure.
test_arch() {
    local arch=$1 toolchain tools winearch
    case "$arch" in
        win32) toolchain=mingw-i686 tools=i686-w64-mingw32 winearch=win32 ;;
        win64) toolchain=mingw-x86_64 tools=x86_64-w64-mingw32 winearch=win64 ;;
        *)
            echo "unknown Windows architecture '$arch' (win32 or win64)" >&2
            exit 1
            ;;
    esac
    local build=$build_root/$arch
    echo "== cross build in $build"
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
        -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DZEL_WERROR=ON >/dev/null
    cmake --build "$build" --target ZelMp4Metadata win_test link_test -j "$jobs_per_arch"
    local dll="$build/src/ZelMp4Metadata.dll"
    local test_program="$build/windows/win_test.exe"
    local link_program="$build/windows/link_test.exe"

    echo "== export and import tables"
    "$root/windows/check-exports.sh" "$dll"

    # Loading and unloading run none of the library's own code: its objects
    # hold no static constructor or destructor (.ctors, .dtors) and register
    # nothing to run at unload (atexit, _onexit, or the guard of a
    # function-local static).
    echo "== no code of the library's own at load or unload"
    local objects=("$build/src/libzelmp4_platform.a" "$build/src/libzelmp4_container.a"
        "$build/src/libzelmp4_editor.a" "$build"/src/CMakeFiles/ZelMp4Metadata.dir/api/*.obj)
    local object
    for object in "${objects[@]}"; do
        if [[ ! -f "$object" ]]; then
            echo "missing $object: the build's layout changed" >&2
            exit 1
        fi
    done
    if "$tools-objdump" -h "${objects[@]}" | grep -E '[[:space:]]\.(ctors|dtors)'; then
        echo "the library's objects above hold static constructors or destructors" >&2
        exit 1
    fi
    if "$tools-nm" -A -u "${objects[@]}" | grep -E '(atexit|_onexit|__cxa_guard_acquire)$'; then
        echo "the library's objects above register code to run at unload" >&2
        exit 1
    fi

    # Not local: the trap that removes them runs after this function returns.
    work=$(mktemp -d)
    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINEARCH=$winearch WINEDEBUG=-all
    # No Mono or Gecko installer: the test programs need neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'timeout 60 wineserver -w || true; rm -rf "$work" "$WINEPREFIX"' EXIT

    # The loader finds a module bound at link time next to the program.
    echo "== link_test.exe, bound through the import library (prefix $WINEPREFIX)"
    mkdir "$work/host"
    cp "$dll" "$link_program" "$work/host/"
    (cd "$work/host" && run_under_wine link_test.exe)

    # The same battery over each layout: moov before or after mdat, a video
    # track first, a file that already holds tags, a cover and chapters.
    local name folder
    for name in $test_files; do
        folder="$work/${name%.*}"
        mkdir "$folder"
        cp "$root/tests/data/$name" "$folder/source.m4a"
        echo "== win_test.exe on $name"
        run_under_wine "$test_program" "$(winepath -w "$dll")" "$(winepath -w "$folder")"
        echo "== the files written from $name, read by ffprobe and mutagen"
        "$python" "$root/windows/check_written_files.py" "$folder"
    done
    echo "== $arch: every Windows test passed"
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A runs
for arch in "${arch_list[@]}"; do
    (test_arch "$arch") >"$logs/$arch.log" 2>&1 &
    runs[$arch]=$!
done
failed=()
for arch in "${arch_list[@]}"; do
    status=0
    wait "${runs[$arch]}" || status=$?
    echo "======== Windows tests for $arch (status $status)"
    cat "$logs/$arch.log"
    ((status == 0)) || failed+=("$arch")
done
if ((${#failed[@]} > 0)); then
    echo "Windows tests failed for: ${failed[*]}" >&2
    exit 1
fi
