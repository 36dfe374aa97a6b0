#!/usr/bin/env bash
# libzelmp4 against TagLib (reading every item of FILES files) and 8 threads
# against one after another (editing 8 files), as ratios in one run.
# Usage: bench/run-public-api-bench.sh [FILES] [REPEATS]  (default 500, 5)
# Needs libtag1-dev (scripts/install-deps.sh bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/lib/media.sh"
build_bench "$root" "$build" public_api_bench
"$build/bench/public_api_bench" "$root/tests/data" "$work" "${1:-500}" "${2:-5}"
