#!/usr/bin/env bash
# The library's main job, from a fresh Debian 12 machine: installs what the
# build needs, builds the library and the zelmp4 tool, copies a sample file
# the project ships into a new temporary folder, writes tags, a cover and two
# chapters into it through the library's exports, and shows what the file now
# holds. The folder is left for a look; its path is printed at the end.
#   scripts/demo.sh                      install, build, tag, show
#   ZEL_SKIP_INSTALL=1 scripts/demo.sh   without the package install
#   ZEL_DEMO_BUILD=DIR scripts/demo.sh   build in DIR (default build/demo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_DEMO_BUILD:-$root/build/demo}

"$root/scripts/install-deps.sh" build

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zelmp4 -j "$(nproc)" >/dev/null
zelmp4="$build/tools/zelmp4"

# Shows each command before it runs.
run() {
  printf '$'
  printf ' %q' "$@"
  printf '\n'
  "$@"
}

sample=$(mktemp -d "${TMPDIR:-/tmp}/zelmp4-demo.XXXXXX")/demo.m4a
cp "$root/tests/data/aac_faststart.m4a" "$sample"
run "$zelmp4" tag "$sample" \
  name="Morning Walk" artist="The Demo Band" album="Sample Sessions" \
  tracknum=3/12 disk=1/2 genre=Jazz tempo=96 created=2024-05-01 \
  --cover "$root/tests/data/cover.jpg" \
  --chapter 0:00:00.000=Intro --chapter 0:00:02.500=Theme
run "$zelmp4" info "$sample"
echo "The tagged file: $sample (the tool: $zelmp4)"
