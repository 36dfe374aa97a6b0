#!/usr/bin/env bash
# Cost benchmark: how the time, bytes written and memory of the library's
# calls grow with what they need. Makes its inputs once under bench/work-cost/
# (a 60-minute AAC M4A and a long H.264+AAC video, each with `moov` first and
# last, a 300 KB JPEG and a 5 MB PNG cover), builds cost_bench and runs it.
# With ZEL_BENCH_BASELINE=DIR (a checkout of an earlier commit), builds the
# same benchmark against that tree too and shows both in one run.
# Usage: bench/run-cost-bench.sh [REPEATS]  (default 3; the median is shown)
#   ZEL_BENCH_VIDEO_SECONDS  length of the video (default 7200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$here/work-cost
repeats=${1:-3}
videoSeconds=${ZEL_BENCH_VIDEO_SECONDS:-7200}

. "$here/lib/media.sh"
mkdir -p "$work"

make_moov_pair "$work/audio-moov-last.m4a" "$work/audio-moov-first.m4a" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 3600 -c:a aac -b:a 128k
make_moov_pair "$work/video-moov-last.mp4" "$work/video-moov-first.mp4" \
    -f lavfi -i "testsrc2=size=320x180:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$videoSeconds" -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -c:a aac -b:a 64k
make_noise_jpeg "$work/cover.jpg"
if [ ! -s "$work/cover.png" ]; then
    # 1850 x 1850 pixels of RGB noise: a PNG of about 5 MB.
    ffmpeg "${quiet[@]}" -f lavfi \
        -i "nullsrc=s=1850x1850,geq=r='random(1)*255':g='random(2)*255':b='random(3)*255',format=rgb24" \
        -frames:v 1 "$work/cover.png"
fi
[ -n "${ZEL_BENCH_MEDIA_ONLY:-}" ] && exit 0

build_bench "$root" "$build" cost_bench
workers=(--worker "new=$build/bench/cost_bench")
if [ -n "${ZEL_BENCH_BASELINE:-}" ]; then
    # The earlier tree gets this benchmark's sources; its library is its own.
    cp "$here/cost_bench.cpp" "$here/bench_files.h" "$here/CMakeLists.txt" "$ZEL_BENCH_BASELINE/bench/"
    build_bench "$ZEL_BENCH_BASELINE" "$build-baseline" cost_bench
    workers=(--worker "today=$build-baseline/bench/cost_bench" "${workers[@]}")
fi

exec "$build/bench/cost_bench" --work "$work" --repeats "$repeats" "${workers[@]}" \
    --jpeg "$work/cover.jpg" --png "$work/cover.png" \
    "$work/audio-moov-first.m4a" "$work/audio-moov-last.m4a" "$work/video-moov-first.mp4" "$work/video-moov-last.mp4"
