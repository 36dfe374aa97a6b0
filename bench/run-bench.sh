#!/usr/bin/env bash
# Big-file edit benchmark: makes its inputs once under bench/work/ (about
# 1.2 GB of H.264 video with AAC audio, once with `moov` after the media and
# once with it in front, and a 300 KB JPEG cover), builds edit_big_file and
# runs it. Usage: bench/run-bench.sh [REPEATS]  (default 3; the median is shown)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$here/work
repeats=${1:-3}
seconds=${ZEL_BENCH_SECONDS:-600}

mkdir -p "$work"
quiet=(-hide_banner -loglevel error -nostdin -y)

if [ ! -s "$work/moov-last.mp4" ]; then
    echo "making $work/moov-last.mp4 (${seconds} s of lossless 720p video, takes about a minute)"
    ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
        -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -b:a 128k \
        "$work/moov-last.part.mp4"
    mv "$work/moov-last.part.mp4" "$work/moov-last.mp4"
fi
if [ ! -s "$work/moov-first.mp4" ]; then
    ffmpeg "${quiet[@]}" -i "$work/moov-last.mp4" -map 0 -c copy -movflags +faststart \
        "$work/moov-first.part.mp4"
    mv "$work/moov-first.part.mp4" "$work/moov-first.mp4"
fi
if [ ! -s "$work/cover.jpg" ]; then
    # Noise does not compress, so 576x576 at high quality comes to about 300 KB.
    ffmpeg "${quiet[@]}" -f lavfi \
        -i "nullsrc=s=576x576,geq=lum='random(1)*255':cb='random(2)*255':cr=128,format=yuvj420p" \
        -frames:v 1 -q:v 2 "$work/cover.jpg"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON \
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target edit_big_file -j"$(nproc)" >/dev/null

exec "$build/bench/edit_big_file" --work "$work" --cover "$work/cover.jpg" --repeats "$repeats" \
    "$work/moov-first.mp4" "$work/moov-last.mp4"
