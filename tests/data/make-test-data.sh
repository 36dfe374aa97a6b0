#!/bin/bash
# Makes the media files in this directory. Run once by hand; tests only read
# the committed results. Needs ffmpeg (with libx264) and python3-mutagen.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -v error -y "$@"; }
bitexact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
sine=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3")

# AAC audio only, moov after mdat (ffmpeg's default) and before it.
ff "${sine[@]}" -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" aac_moov_end.m4a
ff "${sine[@]}" -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" -movflags +faststart aac_faststart.m4a

# 64x64 test picture with a sine, 2 s, moov at the end.
ff -f lavfi -i "testsrc=size=64x64:rate=25:duration=2" -f lavfi -i "sine=frequency=660:duration=2" \
    -c:v libx264 -preset veryfast -crf 35 -pix_fmt yuv420p -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" h264_aac.mp4

# Cover images.
ff -f lavfi -i "testsrc=size=128x128:rate=1" -frames:v 1 -q:v 4 cover.jpg
ff -f lavfi -i "color=c=orange:size=16x16" -frames:v 1 cover.png

# Existing tags written by ffmpeg, then a JPEG cover added by mutagen.
ff "${sine[@]}" -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" \
    -metadata title="Old Title" -metadata artist="Old Artist" -metadata album="Old Album" \
    -metadata genre="Jazz" -metadata track="3/12" -metadata disc="1/2" -metadata date="1999" \
    -metadata comment="Old comment" tagged_cover.m4a
/usr/bin/python3 - <<'PY'
from mutagen.mp4 import MP4, MP4Cover
f = MP4("tagged_cover.m4a")
f["covr"] = [MP4Cover(open("cover.jpg", "rb").read(), MP4Cover.FORMAT_JPEG)]
f.save()
PY

# Three chapters from an ffmetadata file: ffmpeg writes a text chapter track and a chpl.
cat > chapters.ffmeta <<'META'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=1000
title=Intro
[CHAPTER]
TIMEBASE=1/1000
START=1000
END=2200
title=Middle part
[CHAPTER]
TIMEBASE=1/1000
START=2200
END=3000
title=The end
META
ff "${sine[@]}" -i chapters.ffmeta -map 0 -map_metadata 1 -map_chapters 1 \
    -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" chapters_ffmpeg.m4a
ff -f lavfi -i "testsrc=size=64x64:rate=25:duration=3" "${sine[@]}" -i chapters.ffmeta \
    -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c:v libx264 -preset veryfast -crf 35 -pix_fmt yuv420p \
    -c:a aac -b:a 24k -ac 1 "${bitexact[@]}" chapters_ffmpeg.mp4
rm chapters.ffmeta
