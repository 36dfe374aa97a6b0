"""Tracks and layout as the file holds them (checked against ffprobe and a
walk over the top-level boxes), and the queue a save applies."""

import json
import os
import struct
import subprocess

import zelmp4


def top_level_boxes(path):
    """{type: (offset, size)} of the top-level boxes."""
    boxes, offset, data = {}, 0, open(path, "rb").read()
    while offset + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[offset : offset + 8])
        boxes.setdefault(kind.decode("latin-1"), (offset, size))
        offset += size
    return boxes


def test_tracks_and_layout_match_the_file(sample):
    path = sample("h264_aac.mp4")
    streams = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", str(path)],
                                        check=True, capture_output=True).stdout)["streams"]
    with zelmp4.open(path) as f:
        tracks, layout = f.tracks, f.layout
    assert [(t.id, t.kind, t.handler, t.enabled, t.chapter_track) for t in tracks] == [
        (1, zelmp4.TrackKind.VIDEO, "vide", True, False), (2, zelmp4.TrackKind.AUDIO, "soun", True, False)]
    assert [f"1/{t.time_scale}" for t in tracks] == [s["time_base"] for s in streams]
    assert tracks[0].media_duration == streams[0]["duration_ts"]
    assert [(t.movie_time_scale, t.presented_duration) for t in tracks] == [(1000, 2000), (1000, 2000)]
    moov = top_level_boxes(path)["moov"]
    assert layout == zelmp4.Layout(False, False, os.path.getsize(path), moov[0], moov[1], 0)


def test_the_queue_is_previewed_discarded_and_saved_in_order(sample):
    path = sample("aac_faststart.m4a")  # `moov` first, with no room to grow
    with zelmp4.open(path, edit=True) as f:
        assert f.preview_save() == zelmp4.Placement.UNCHANGED
        f.tags["title"] = "First"
        f.tags["title"] = "Second"
        del f.tags["album"]
        assert f.pending == 3 and f.preview_save() == zelmp4.Placement.REWRITE
        f.discard()
        assert f.pending == 0 and f.preview_save() == zelmp4.Placement.UNCHANGED
        f.tags["title"] = "First"
        f.tags["title"] = "Second"
        assert f.save() is True and f.pending == 0
        assert f.tags["title"] == "Second" and f.layout.moov_first and f.layout.room > 0
        f.tags["artist"] = "Someone"  # the rewrite left room in front of the media
        assert f.preview_save() == zelmp4.Placement.IN_PLACE
