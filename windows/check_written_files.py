"""Checks, with readers written elsewhere (ffprobe, mutagen), the files that
win_test.exe wrote under wine: the tags, the cover and the chapters read back,
every edited file keeps the source's audio packets, and so do the copies
edited through UTF-8, ANSI and long paths; a faststart source stays
faststart after it gains a cover and chapters.

Usage: /usr/bin/python3 check_written_files.py <work folder>
"""
import json
import struct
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


def ffprobe(path):
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-show_chapters", "-of", "json", str(path)],
        capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def chapter_starts_and_titles(probed):
    """(start in ms, title) of each chapter that ffprobe found."""
    found = []
    for chapter in probed.get("chapters", []):
        numerator, denominator = (int(part) for part in chapter["time_base"].split("/"))
        found.append((int(chapter["start"]) * 1000 * numerator // denominator, chapter.get("tags", {}).get("title")))
    return found


def check_path_forms(folder, source_packets, faststart):
    """The copies edited through UTF-8, ANSI and long paths: each keeps the
    audio and shows its album tag, a PNG cover and the two chapters."""
    listing = folder / "path_forms.expected"
    expect(listing.exists(), "win_test.exe listed the path forms")
    if not listing.exists():
        return
    for line in listing.read_text(encoding="utf-8").splitlines():
        relative, second_start = line.split("\t")
        path = folder / relative
        label = relative if len(relative) < 60 else "..." + relative[-40:]
        if not path.exists():
            expect(False, label + " exists")
            continue
        probed = ffprobe(path)
        expect(audio_packets_md5(path) == source_packets, label + " keeps the audio packets of the source")
        album = probed.get("format", {}).get("tags", {}).get("album")
        expect(album == "Path Forms", "ffprobe reads the album of %s (found %r)" % (label, album))
        covers = [s for s in probed.get("streams", []) if s.get("disposition", {}).get("attached_pic") == 1]
        expect(len(covers) == 1 and covers[0].get("codec_name") == "png", "ffprobe finds the PNG cover of " + label)
        chapters = chapter_starts_and_titles(probed)
        written = [(0, "One"), (int(second_start), "Two")]
        expect(chapters == written, "ffprobe reads the chapters %r of %s (found %r)" % (written, label, chapters))
        if faststart:
            # The new file was built beside this one under a name of the same form.
            moovs = [at for kind, at in top_level_boxes(path) if kind == "moov"]
            expect(len(moovs) == 1 and moovs[0] < first_audio_packet_position(path),
                   label + " stays faststart: one moov, before its first audio packet")


def top_level_boxes(path):
    """(type, offset) of each top-level box of the file."""
    data = path.read_bytes()
    boxes, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        elif size == 0:
            size = len(data) - at
        if size < 8:
            break
        boxes.append((kind.decode("latin-1"), at))
        at += size
    return boxes


def is_faststart(path):
    kinds = [kind for kind, _ in top_level_boxes(path)]
    return "moov" in kinds and "mdat" in kinds and kinds.index("moov") < kinds.index("mdat")


def first_audio_packet_position(path):
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pos", "-read_intervals",
         "%+#1", "-of", "csv=p=0", str(path)],
        capture_output=True, text=True, check=True)
    return int(result.stdout.split()[0].strip(","))


def check_faststart(folder, source_packets):
    """faststart.m4a came from a faststart source with no room after its moov:
    it gained a tag, a cover and chapters and keeps its one moov before the
    audio, where ffprobe finds the first audio packet."""
    path = folder / "faststart.m4a"
    if not is_faststart(folder / "source.m4a"):
        expect(not path.exists(), "no faststart edit is made of a source that is not faststart")
        return
    expect(path.exists(), "win_test.exe wrote faststart.m4a")
    if not path.exists():
        return
    moovs = [at for kind, at in top_level_boxes(path) if kind == "moov"]
    audio_at = first_audio_packet_position(path)
    expect(len(moovs) == 1 and moovs[0] < audio_at,
           "faststart.m4a holds one moov, before its first audio packet (moov at %r, audio at %d)" % (moovs, audio_at))
    expect(audio_packets_md5(path) == source_packets, "faststart.m4a keeps the audio packets of the source")
    probed = ffprobe(path)
    tags = probed.get("format", {}).get("tags", {})
    expect(tags.get("album") == "Faststart Kept" and tags.get("artist") == "Second Edit",
           "ffprobe reads both edits' tags from faststart.m4a (found %r)" % tags)
    covers = [s for s in probed.get("streams", []) if s.get("disposition", {}).get("attached_pic") == 1]
    expect(len(covers) == 1 and covers[0].get("codec_name") == "png", "ffprobe finds the PNG cover of faststart.m4a")
    titles = [title for _, title in chapter_starts_and_titles(probed)]
    expect(titles == ["One", "Two"], "ffprobe reads the chapters of faststart.m4a (found %r)" % titles)
    leftovers = sorted(p.name for p in folder.rglob(".*.zelmp4-*"))
    expect(not leftovers, "no hidden file of a save is left in the folder or below it (found %r)" % leftovers)


def main(folder):
    source_packets = audio_packets_md5(folder / "source.m4a")
    expect(source_packets is not None, "ffmpeg reads the source's audio packets")
    for name in ["tags.m4a", "cover.m4a", "chapters.m4a", "probe.m4a", "state_first.m4a", "held_open.m4a",
                 "waited.m4a"]:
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
    found = chapter_starts_and_titles(ffprobe(folder / "chapters.m4a"))
    expect(found == written, "ffprobe reads the chapters %r (found %r)" % (written, found))

    check_path_forms(folder, source_packets, is_faststart(folder / "source.m4a"))
    check_faststart(folder, source_packets)

    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
