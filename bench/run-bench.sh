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

. "$here/lib/media.sh"
mkdir -p "$work"

make_moov_pair "$work/moov-last.mp4" "$work/moov-first.mp4" \
    -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
    -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -b:a 128k
make_noise_jpeg "$work/cover.jpg"

build_bench "$root" "$build" edit_big_file
exec "$build/bench/edit_big_file" --work "$work" --cover "$work/cover.jpg" --repeats "$repeats" \
    "$work/moov-first.mp4" "$work/moov-last.mp4"
