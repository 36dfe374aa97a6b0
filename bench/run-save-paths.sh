#!/usr/bin/env bash
# Save-path benchmark: makes its inputs once under bench/work/ (a 60-minute
# AAC M4A and about 1.5 GB of H.264 video with AAC audio, each with `moov`
# after the media and in front, and a 300 KB JPEG cover), builds save_paths
# and runs it. Usage: bench/run-save-paths.sh [REPEATS]  (default 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$here/work
repeats=${1:-3}
quiet=(-hide_banner -loglevel error -nostdin -y)
mkdir -p "$work"

make_pair() {  # name, then ffmpeg input and codec arguments
    local name=$1
    shift
    if [ ! -s "$work/$name-last.mp4" ]; then
        echo "making $work/$name-last.mp4"
        ffmpeg "${quiet[@]}" "$@" "$work/$name-last.part.mp4"
        mv "$work/$name-last.part.mp4" "$work/$name-last.mp4"
    fi
    if [ ! -s "$work/$name-first.mp4" ]; then
        ffmpeg "${quiet[@]}" -i "$work/$name-last.mp4" -map 0 -c copy -movflags +faststart \
            "$work/$name-first.part.mp4"
        mv "$work/$name-first.part.mp4" "$work/$name-first.mp4"
    fi
}

make_pair audiobook -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 3600 -c:a aac -b:a 128k -f mp4
make_pair video -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 750 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -b:a 128k
if [ ! -s "$work/cover.jpg" ]; then
    # Noise does not compress, so 576x576 at high quality comes to about 300 KB.
    ffmpeg "${quiet[@]}" -f lavfi \
        -i "nullsrc=s=576x576,geq=lum='random(1)*255':cb='random(2)*255':cr=128,format=yuvj420p" \
        -frames:v 1 -q:v 2 "$work/cover.jpg"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON \
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target save_paths -j"$(nproc)" >/dev/null

exec "$build/bench/save_paths" --work "$work" --cover "$work/cover.jpg" --repeats "$repeats" \
    "$work/audiobook-first.mp4" "$work/audiobook-last.mp4" "$work/video-first.mp4" "$work/video-last.mp4"
