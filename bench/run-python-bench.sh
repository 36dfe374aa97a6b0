#!/usr/bin/env bash
# The Python binding against mutagen in one process (reading every item of
# FILES files; tagging them from THREADS threads against mutagen one after
# another and threaded), as ratios in one run.
# Usage: bench/run-python-bench.sh [FILES] [REPEATS] [THREADS]  (default 500, 5, 8)
# Needs python3-mutagen (scripts/install-deps.sh all).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ZEL_BENCH_BUILD_DIR:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/lib/media.sh"
build_bench "$root" "$build" libzelmp4
ZELMP4_LIBRARY="$build/src/libzelmp4.so.1" PYTHONPATH="$root/bindings/python" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 "$here/python/binding_bench.py" "$root/tests/data/tagged_cover.m4a" "$work" "${1:-500}" \
  "${2:-5}" "${3:-8}"
