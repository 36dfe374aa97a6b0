#!/usr/bin/env bash
# Process-start benchmark: zelmp4 and a host of the module as a user's shell
# loop or a player runs them, beside AtomicParsley, in one run (start_bench),
# then what the dynamic loader does for each: its own statistics
# (LD_DEBUG=statistics: relocations and cycles) and, when valgrind is there,
# the instructions of the whole run. The tool is a release build with
# Debian's hardening (full RELRO, -z now, PIE) as the package has it,
# installed under bench/work-start/prefix: a binary of the build tree would
# also search its build folders (and, after CMake's padding of the run path,
# the current folder) for every library it loads.
# Usage: bench/run-start-bench.sh [ROUNDS]  (default 200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-start}
work=$here/work-start
rounds=${1:-200}
. "$here/lib/media.sh"
mkdir -p "$work"

hardening="-fstack-protector-strong -D_FORTIFY_SOURCE=2"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=ON \
    -DZEL_BUILD_TOOLS=ON "-DCMAKE_C_FLAGS=$hardening" "-DCMAKE_CXX_FLAGS=$hardening" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now -pie" "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" \
    >/dev/null
# The whole build: the install below copies every library, the tool and
# the HTML reference, not only what start_bench runs.
cmake --build "$build" -j4 >/dev/null
rm -rf "$work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
tool=$work/prefix/bin/zelmp4
module_dir=$(dirname "$(find "$work/prefix" -name 'libZelMp4Metadata.so.*' | head -1)")

# A host in C: the same program with and without the module.
cat >"$work/host.c" <<'C'
#ifdef WITH_MODULE
#include "ZelMp4Metadata.h"
#endif
int main(void) {
#ifdef WITH_MODULE
    if (!createMp4ChapterGetter())
        return 1;
    closeMp4ChapterGetter();
#endif
    return 0;
}
C
cc -O2 -fPIE -pie -Wl,-z,relro -Wl,-z,now -DWITH_MODULE -I"$work/prefix/include" "$work/host.c" -o "$work/host" \
    -L"$module_dir" -lZelMp4Metadata -Wl,-rpath,"$module_dir"
cc -O2 -fPIE -pie -Wl,-z,relro -Wl,-z,now "$work/host.c" -o "$work/host-without"

song=$work/song.m4a
if [ ! -s "$song" ]; then
    make_noise_jpeg "$work/cover.jpg"
    ffmpeg "${quiet[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 180 -c:a aac -b:a 128k \
        -movflags +faststart "$work/song.part.m4a"
    "$tool" -q tag "$work/song.part.m4a" --cover "$work/cover.jpg"
    mv "$work/song.part.m4a" "$song"
fi

"$build/bench/start_bench" --zelmp4 "$tool" --song "$song" --host "$work/host" \
    --host-without "$work/host-without" --work "$work" --rounds "$rounds"

echo "the dynamic loader (LD_DEBUG=statistics; instructions by valgrind when installed):"
loader() {
    local name=$1
    shift
    local stats relocations cycles instructions=""
    stats=$(LD_DEBUG=statistics "$@" 2>&1 >/dev/null)
    relocations=$(sed -n 's/.*final number of relocations: *\([0-9]*\).*/\1/p' <<<"$stats" | tail -1)
    cycles=$(sed -n 's/.*total startup time in dynamic loader: *\([0-9]*\) cycles.*/\1/p' <<<"$stats" | head -1)
    if command -v valgrind >/dev/null; then
        instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    fi
    printf '  %-26s %6s relocations %9s cycles in the loader %10s instructions in all\n' \
        "$name" "$relocations" "$cycles" "$instructions"
}
loader "zelmp4 --version" "$tool" --version
loader "AtomicParsley --version" AtomicParsley --version
loader "host with the module" "$work/host"
loader "host without it" "$work/host-without"
echo "libraries loaded by zelmp4: $(ldd "$tool" | awk '{print $1}' | grep -v vdso | tr '\n' ' ')"
