#!/usr/bin/env bash
# Batch benchmark: zelmp4 over many files against the peers installed here,
# in one run, as ratios. Makes once under bench/work-batch/ a 3-minute AAC
# M4A with a 300 KB JPEG cover, and before every timed run N fresh copies of
# it (the copying is not timed). Each tagging run writes the same 8 tags.
#   tag:  zelmp4 tag per file, on all files in one call, and with -j; mp4tags
#         and AtomicParsley per file, mutagen in one process, exiftool on the
#         folder
#   info: zelmp4 info --json on all files; ffprobe per file, mutagen in one
#         process, exiftool -json on the folder
# A peer that is not installed is named and skipped.
# Usage: bench/run-batch-bench.sh [N]  (default 500)
#   ZELMP4=PATH   the tool to time (default: a release build in build-bench/)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$here/work-batch
count=${1:-500}
python=/usr/bin/python3  # Debian's, with python3-mutagen

. "$here/lib/media.sh"
mkdir -p "$work"

if [ -z "${ZELMP4:-}" ]; then
    build=$root/build-bench
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF \
        -DZEL_BUILD_TOOLS=ON >/dev/null
    cmake --build "$build" --target zelmp4 -j4 >/dev/null
    ZELMP4=$build/tools/zelmp4
fi

source=$work/song.m4a
if [ ! -s "$source" ]; then
    make_noise_jpeg "$work/cover.jpg"
    ffmpeg "${quiet[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 180 -c:a aac -b:a 128k \
        -movflags +faststart "$work/song.part.m4a"
    "$ZELMP4" -q tag "$work/song.part.m4a" --cover "$work/cover.jpg"
    mv "$work/song.part.m4a" "$source"
fi

tags=(name=Title artist=Artist album=Album album_artist="Album Artist" genre=Jazz created=2024
    tracknum=3/12 comment="A comment")
ap_tags=(--title Title --artist Artist --album Album --albumArtist "Album Artist" --genre Jazz --year 2024
    --tracknum 3/12 --comment "A comment")
exif_tags=(-ItemList:Title=Title -ItemList:Artist=Artist -ItemList:Album=Album -ItemList:AlbumArtist="Album Artist" -ItemList:Genre=Jazz
    -ItemList:ContentCreateDate="2024:01:01 00:00:00" -ItemList:TrackNumber="3 of 12" -ItemList:Comment="A comment")

fresh() {
    rm -rf "$work/files"
    mkdir "$work/files"
    for i in $(seq -w 1 "$count"); do cp "$source" "$work/files/f$i.m4a"; done
    sync
}
files() { printf '%s\n' "$work/files"/*.m4a; }

declare -A seconds
# timed NAME COMMAND...: wall time of the command, in seconds.
timed() {
    local name=$1
    shift
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    seconds[$name]=$(echo "scale=3; ($end - $start) / 1000000000" | bc)
    printf '  %-34s %8.2f s\n' "$name" "${seconds[$name]}"
}
has() { command -v "$1" >/dev/null 2>&1; }

zel_each() { files | while read -r f; do "$ZELMP4" -q tag "$f" "${tags[@]}"; done; }
ap_each() { files | while read -r f; do AtomicParsley "$f" "${ap_tags[@]}" --overWrite >/dev/null; done; }
mutagen_tag() {
    files | "$python" -c '
import sys
from mutagen.mp4 import MP4
for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    f = MP4(path)
    f["\xa9nam"] = "Title"; f["\xa9ART"] = "Artist"; f["\xa9alb"] = "Album"; f["aART"] = "Album Artist"
    f["\xa9gen"] = "Jazz"; f["\xa9day"] = "2024"; f["trkn"] = [(3, 12)]; f["\xa9cmt"] = "A comment"
    f.save()'
}
ffprobe_each() { files | while read -r f; do ffprobe -v error -of json -show_format -show_streams -show_chapters "$f"; done; }
mutagen_read() {
    files | "$python" -c '
import sys
from mutagen.mp4 import MP4
for path in sys.stdin.read().split("\n"):
    if path:
        f = MP4(path)
        print(f.info.pprint(), f.tags.pprint(), len(f.chapters or []))'
}

echo "zelmp4 batch benchmark: $count copies of a 3-minute M4A with a 300 KB cover; 8 tags a run"
echo "peers here: $(for p in mp4tags AtomicParsley exiftool ffprobe; do has "$p" && printf '%s ' "$p"; done)mutagen $("$python" -c 'import mutagen; print(mutagen.version_string)')"
has mp4tags || echo "mp4tags is not installed: skipped"
echo "tag:"
fresh; timed "zelmp4 tag, one run per file" zel_each
fresh; timed "zelmp4 tag, all files in one run" "$ZELMP4" -q tag $(files) "${tags[@]}"
fresh; timed "zelmp4 tag -j, all files" "$ZELMP4" -q tag -j $(files) "${tags[@]}"
if has mp4tags; then
    fresh; timed "mp4tags, one run per file" sh -c 'for f in "$@"; do mp4tags -s Title -a Artist -A Album -R "Album Artist" -g Jazz -y 2024 -t 3 -T 12 -c "A comment" "$f"; done' sh $(files)
fi
if has AtomicParsley; then fresh; timed "AtomicParsley, one run per file" ap_each; fi
fresh; timed "mutagen, one process" mutagen_tag
if has exiftool; then fresh; timed "exiftool on the folder" exiftool -q -overwrite_original "${exif_tags[@]}" "$work/files"; fi
echo "info:"
fresh
"$ZELMP4" -q tag $(files) "${tags[@]}"
timed "zelmp4 info --json, all files" "$ZELMP4" info --json $(files)
if has ffprobe; then timed "ffprobe, one run per file" ffprobe_each; fi
timed "mutagen, one process (read)" mutagen_read
if has exiftool; then timed "exiftool -json on the folder" exiftool -q -json "$work/files"; fi

ratio() {
    [ -n "${seconds[$2]:-}" ] || return 0
    printf '  %-60s %6.2fx\n' "$1" "$(echo "scale=4; ${seconds[$3]} / ${seconds[$2]}" | bc)"
}
echo "ratios (zelmp4 / other; below 1.0x zelmp4 is faster):"
ratio "tag per file / AtomicParsley per file" "AtomicParsley, one run per file" "zelmp4 tag, one run per file"
ratio "tag per file / mp4tags per file" "mp4tags, one run per file" "zelmp4 tag, one run per file"
ratio "tag -j / tag without -j (all files in one run)" "zelmp4 tag, all files in one run" "zelmp4 tag -j, all files"
ratio "tag -j / AtomicParsley per file" "AtomicParsley, one run per file" "zelmp4 tag -j, all files"
ratio "tag -j / mp4tags per file" "mp4tags, one run per file" "zelmp4 tag -j, all files"
ratio "tag -j / mutagen in one process" "mutagen, one process" "zelmp4 tag -j, all files"
ratio "tag -j / exiftool on the folder" "exiftool on the folder" "zelmp4 tag -j, all files"
ratio "info --json / ffprobe per file" "ffprobe, one run per file" "zelmp4 info --json, all files"
ratio "info --json / mutagen in one process" "mutagen, one process (read)" "zelmp4 info --json, all files"
ratio "info --json / exiftool on the folder" "exiftool -json on the folder" "zelmp4 info --json, all files"
rm -rf "$work/files"
