"""Covers: set replaces them all, formats told from the bytes or given,
read back with their format by the binding and by mutagen."""

import zelmp4
from mutagen.mp4 import MP4Cover

from conftest import DATA
from readers import mutagen_tags

JPEG = (DATA / "cover.jpg").read_bytes()
PNG = (DATA / "cover.png").read_bytes()


def test_setting_covers_replaces_them_in_order(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:
        assert [(bytes(c), c.format) for c in f.covers] == [(JPEG, zelmp4.DataType.JPEG)]
        f.covers = [PNG, (JPEG, zelmp4.DataType.JPEG), bytearray(b"GIF89a\x01\x00")]
        f.save()
        covers = f.covers
    assert [c.format for c in covers] == [zelmp4.DataType.PNG, zelmp4.DataType.JPEG, zelmp4.DataType.GIF]
    assert covers[:2] == [PNG, JPEG]
    assert [(bytes(c), c.imageformat) for c in mutagen_tags(path)["covr"][:2]] == [
        (PNG, MP4Cover.FORMAT_PNG), (JPEG, MP4Cover.FORMAT_JPEG)]


def test_covers_read_back_keep_their_format_and_del_removes_them(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.covers = [zelmp4.Cover(PNG, zelmp4.DataType.JPEG)]  # a format given is kept, even a wrong one
        f.save()
        assert f.covers[0].format == zelmp4.DataType.JPEG and f.tags["cover"] == [PNG]
        del f.covers
        f.save()
        assert f.covers == [] and "cover" not in f.tags
    assert "covr" not in mutagen_tags(path)
