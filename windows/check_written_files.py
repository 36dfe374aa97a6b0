"""Checks, with readers written elsewhere (ffprobe, mutagen), the files that
win_test.exe wrote under wine: the tags, the cover and the chapters read back,
and every edited file keeps the source's audio packets.

Usage: /usr/bin/python3 check_written_files.py <work folder>
"""
import json
import subprocess
import sys
from pathlib import Path

from mutagen.mp4 import MP4

failures = []


def expect(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def audio_packets_md5(path):
    result = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", str(path), "-map", "0:a:0", "-c", "copy", "-f", "md5", "-"],
        capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 and not result.stderr else None


def ffprobe_chapters(path):
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_chapters", "-of", "json", str(path)],
        capture_output=True, text=True, check=True)
    return json.loads(result.stdout).get("chapters", [])


def main(folder):
    source_packets = audio_packets_md5(folder / "source.m4a")
    expect(source_packets is not None, "ffmpeg reads the source's audio packets")
    for name in ["tags.m4a", "cover.m4a", "chapters.m4a", "probe.m4a", "state_first.m4a", "caf\u00e9 \u00fc.m4a"]:
        path = folder / name
        if path.exists():
            expect(audio_packets_md5(path) == source_packets, name + " keeps the audio packets of the source")

    tags = MP4(folder / "tags.m4a").tags or {}
    expected = {
        "\xa9ART": ["Zo\u00eb \u00c5ngstr\u00f6m"],
        "\xa9nam": ["\u65e5\u672c\u306e\u6b4c"],
        "\xa9alb": ["Windows Album"],
        "aART": ["Various"],
        "trkn": [(3, 12)],
        "tmpo": [128],
    }
    for key, value in expected.items():
        expect(tags.get(key) == value, "mutagen reads %r = %r from tags.m4a (found %r)" % (key, value, tags.get(key)))

    covers = (MP4(folder / "cover.m4a").tags or {}).get("covr", [])
    cover = (folder / "cover.png").read_bytes()
    expect(len(covers) == 1 and bytes(covers[0]) == cover, "mutagen reads the PNG cover byte for byte")

    written = []
    for line in (folder / "chapters.expected").read_text(encoding="utf-8").splitlines():
        start, title = line.split("\t", 1)
        written.append((int(start), title))
    chapters = ffprobe_chapters(folder / "chapters.m4a")
    found = [(int(c["start"]) * 1000 * int(c["time_base"].split("/")[0]) // int(c["time_base"].split("/")[1]),
              c.get("tags", {}).get("title")) for c in chapters]
    expect(found == written, "ffprobe reads the chapters %r (found %r)" % (written, found))

    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
