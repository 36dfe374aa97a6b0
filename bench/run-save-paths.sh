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
. "$here/lib/media.sh"
mkdir -p "$work"

make_moov_pair "$work/audiobook-last.mp4" "$work/audiobook-first.mp4" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 3600 -c:a aac -b:a 128k -f mp4
make_moov_pair "$work/video-last.mp4" "$work/video-first.mp4" \
    -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 750 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -b:a 128k
make_noise_jpeg "$work/cover.jpg"

build_bench "$root" "$build" save_paths
exec "$build/bench/save_paths" --work "$work" --cover "$work/cover.jpg" --repeats "$repeats" \
    "$work/audiobook-first.mp4" "$work/audiobook-last.mp4" "$work/video-first.mp4" "$work/video-last.mp4"
