#!/usr/bin/env bash
# In-place save benchmark: the edits that go in place (moov last, first and
# later edit; faststart, later edit into the padding; a title alone beside
# AtomicParsley's in-place edit) against their ordered floor, on the inputs
# of the cost benchmark (bench/work-cost/: a 60-minute M4A and a long video
# with a multi-MB `moov`, each with `moov` last and first; made once).
# With ZEL_BENCH_BASELINE=DIR (a checkout of an earlier commit), builds the
# same benchmark against that tree too and shows both in one run.
# Needs strace for the floor (without it the floor columns stay 0).
# Usage: bench/run-inplace-bench.sh [REPEATS]  (default 5; the median is shown)
#   ZEL_BENCH_VIDEO_SECONDS  length of the video (default 7200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$here/work-cost
repeats=${1:-5}

ZEL_BENCH_MEDIA_ONLY=1 "$here/run-cost-bench.sh"
. "$here/lib/media.sh"

build_bench "$root" "$build" inplace_bench
workers=(--worker "new=$build/bench/inplace_bench")
if [ -n "${ZEL_BENCH_BASELINE:-}" ]; then
    # The earlier tree gets this benchmark's sources; its library is its own.
    cp "$here/inplace_bench.cpp" "$here/bench_files.h" "$here/process_meter.h" "$here/write_replay.h" \
        "$here/CMakeLists.txt" "$ZEL_BENCH_BASELINE/bench/"
    build_bench "$ZEL_BENCH_BASELINE" "$build-baseline" inplace_bench
    workers=(--worker "today=$build-baseline/bench/inplace_bench" "${workers[@]}")
fi
command -v strace >/dev/null || echo "strace is not installed: no floor"
command -v AtomicParsley >/dev/null || ap=--no-atomicparsley

exec "$build/bench/inplace_bench" --work "$work" --repeats "$repeats" "${workers[@]}" --jpeg "$work/cover.jpg" \
    ${ap:-} "$work/audio-moov-last.m4a" "$work/audio-moov-first.m4a" \
    "$work/video-moov-last.mp4" "$work/video-moov-first.mp4"
