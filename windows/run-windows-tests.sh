#!/usr/bin/env bash
# The whole Windows step, for 32-bit Windows and x64 side by side: for each,
# cross-build ZelMp4Metadata.dll, its test program and (x64) zelmp4.exe, make
# the release archive (cpack -G ZIP) and check what it holds, check the
# module's export and import tables, link C hosts against the archive's
# import libraries (MinGW's and link.exe's; libzelmp4's MinGW one), run the
# programs under wine in a
# fresh prefix of that architecture, check the files they wrote with ffprobe
# and mutagen, and (x64) run the tool's script tests on zelmp4.exe.
# Everything runs on the module and the tool as the archive ships them. The
# two architectures build and run at the same time, each with its own build
# folder, prefix and wine server; each one's log is printed when it ends.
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
    local arch=$1 toolchain tools winearch clang_target lld_machine build_tool
    case "$arch" in
        win32)
            toolchain=mingw-i686 tools=i686-w64-mingw32 winearch=win32
            clang_target=i686-pc-windows-msvc lld_machine=x86 build_tool=OFF
            ;;
        win64)
            toolchain=mingw-x86_64 tools=x86_64-w64-mingw32 winearch=win64
            clang_target=x86_64-pc-windows-msvc lld_machine=x64 build_tool=ON
            ;;
        *)
            echo "unknown Windows architecture '$arch' (win32 or win64)" >&2
            exit 1
            ;;
    esac
    local build=$build_root/$arch
    echo "== cross build in $build"
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
        -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS="$build_tool" -DZEL_WERROR=ON >/dev/null
    cmake --build "$build" -j "$jobs_per_arch"
    cmake --build "$build" --target win_test -j "$jobs_per_arch"
    local test_program="$build/windows/win_test.exe"

    # Not local: the trap that removes them runs after this function returns.
    work=$(mktemp -d)
    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINEARCH=$winearch WINEDEBUG=-all
    # No Mono or Gecko installer: the test programs need neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Make the prefix before the first program: a program started while wine
    # is still making it may fail to start ("ShellExecuteEx failed").
    timeout 300 wineboot --init >/dev/null 2>&1 || true
    timeout 60 wineserver -w || true
    # The tool's tests run beside the module's, in a prefix of their own: a
    # wine server waits for every program of its prefix to end.
    tool_prefix=$(mktemp -d)
    trap 'timeout 60 wineserver -w || true; WINEPREFIX=$tool_prefix timeout 60 wineserver -w || true
          rm -rf "$work" "$WINEPREFIX" "$tool_prefix"' EXIT

    echo "== the release archive"
    local version
    version=$(sed -n -E 's/^#define ZELMP4_VERSION_STRING "(.*)"$/\1/p' "$root/include/ZelMp4Metadata.h")
    local package=ZelMp4Metadata-$version-$arch
    (cd "$build" && cpack -G ZIP >/dev/null)
    unzip -q "$build/$package.zip" -d "$work"
    local unpacked=$work/$package
    local expected_files="LICENSE README.txt bin/ZelMp4Metadata.dll include/ZelMp4Metadata.h
        lib/ZelMp4Metadata.def lib/ZelMp4Metadata.lib lib/libZelMp4Metadata.dll.a
        bin/zelmp4.dll include/zelmp4/zelmp4.h lib/libzelmp4.dll.a lib/zelmp4.lib lib/zelmp4.def"
    [[ "$build_tool" == ON ]] && expected_files+=" bin/zelmp4.exe"
    expected_files+=" dotnet/README.md $(cd "$root/bindings/dotnet" && ls src/*.cs | sed 's|^|dotnet/|' | tr '\n' ' ')"
    # The HTML reference of the header is a folder of pages: doc/html.
    [[ -f "$unpacked/doc/html/index.html" && -f "$unpacked/doc/html/ZelMp4Metadata_8h.html" &&
        -f "$unpacked/doc/html/zelmp4_8h.html" ]] || {
        echo "$package.zip holds no HTML reference in doc/html" >&2
        exit 1
    }
    local found_files
    found_files=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | grep -v '^doc/html/' | LC_ALL=C sort)
    if [[ "$found_files" != "$(tr -s ' \n' '\n' <<<"$expected_files" | sed '/^$/d' | LC_ALL=C sort)" ]]; then
        echo "$package.zip holds other files than expected:" >&2
        echo "$found_files" >&2
        exit 1
    fi
    echo "== the archive's .NET binding compiles as shipped"
    mcs -langversion:5 -warnaserror+ -nologo -target:library -out:"$work/ZelMp4.dll" "$unpacked"/dotnet/src/*.cs
    local dll=$unpacked/bin/ZelMp4Metadata.dll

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

    # Hosts bound at link time, each through one of the archive's import
    # libraries, built from the archive's header alone; the loader finds the
    # module beside the program.
    echo "== a MinGW C host linked against lib/libZelMp4Metadata.dll.a (prefix $WINEPREFIX)"
    mkdir "$work/host"
    cp "$dll" "$work/host/"
    "$tools-gcc" -std=c99 -Wall -Wextra -Werror -I"$unpacked/include" "$root/windows/link_test.c" \
        -L"$unpacked/lib" -lZelMp4Metadata -static-libgcc -o "$work/host/link_test.exe"
    (cd "$work/host" && run_under_wine link_test.exe)
    echo "== a C host of the MSVC ABI linked by lld-link against lib/ZelMp4Metadata.lib"
    clang --target="$clang_target" -ffreestanding -fno-stack-protector -O1 -Wall -Wextra -Werror \
        -I"$unpacked/include" -c "$root/windows/msvc_link_test.c" -o "$work/msvc_link_test.obj"
    lld-link /nologo /machine:"$lld_machine" /subsystem:console /entry:hostMain /nodefaultlib \
        /out:"$work/host/msvc_link_test.exe" "$work/msvc_link_test.obj" "$unpacked/lib/ZelMp4Metadata.lib"
    # Its exit status is the number of failed checks.
    (cd "$work/host" && run_under_wine msvc_link_test.exe)
    echo "msvc_link_test.exe: every check passed"

    echo "== a MinGW C host linked against lib/libzelmp4.dll.a, on a file with a UTF-8 name"
    local public_host=$work/public_host song=$'s\xC3\xB6ng \xE2\x98\x83.m4a'
    mkdir "$public_host"
    cp "$unpacked/bin/zelmp4.dll" "$public_host/"
    cp "$root/tests/data/tagged_cover.m4a" "$public_host/$song"
    "$tools-gcc" -std=c99 -Wall -Wextra -Werror -I"$unpacked/include" "$root/windows/zelmp4_link_test.c" \
        -L"$unpacked/lib" -lzelmp4 -static-libgcc -o "$public_host/zelmp4_link_test.exe"
    (cd "$public_host" && run_under_wine zelmp4_link_test.exe)
    "$python" - "$public_host/$song" <<'PY'
import sys
from mutagen.mp4 import MP4
mp4 = MP4(sys.argv[1])
assert mp4.tags["\u00a9nam"] == ["Wine \u2603"], mp4.tags
assert [c.title for c in mp4.chapters] == ["Intro", "Wine"], list(mp4.chapters)
PY
    [[ "$("$tools-objdump" -p "$unpacked/bin/zelmp4.dll" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')" == \
        "KERNEL32.dll msvcrt.dll " ]] || { echo "zelmp4.dll imports more than KERNEL32.dll and msvcrt.dll" >&2; exit 1; }
    [[ "$("$tools-objdump" -p "$unpacked/bin/zelmp4.dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
          on && NF == 0 { exit } on { print $NF }' | LC_ALL=C sort)" == \
        "$(sed -n 's/^    \(zelmp4_[a-z_]*\)$/\1/p' "$unpacked/lib/zelmp4.def" | LC_ALL=C sort)" ]] ||
        { echo "zelmp4.dll exports other names than lib/zelmp4.def" >&2; exit 1; }

    local tool_run=""
    if [[ "$build_tool" == ON ]]; then
        WINEPREFIX=$tool_prefix "$root/windows/run-tool-tests.sh" "$unpacked/bin/zelmp4.exe" >"$work/tool.log" 2>&1 &
        tool_run=$!
    fi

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
    if [[ -n "$tool_run" ]]; then
        local tool_status=0
        wait "$tool_run" || tool_status=$?
        echo "== the tool's tests on the archive's zelmp4.exe (prefix $tool_prefix)"
        cat "$work/tool.log"
        ((tool_status == 0)) || exit 1
    fi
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
