"""Chapters written through the binding, in each form, as ffprobe (the
QuickTime track) and mutagen (the Nero list) read them."""

import pytest
import zelmp4

from readers import ffprobe_chapters, mutagen_chapters

LIST = [(0, "Intro"), (1200, "Caf\u00e9 \u266b"), (2500, "End")]
Kind = zelmp4.ChapterKind


@pytest.mark.parametrize(
    "kinds, in_qt, in_nero",
    [(Kind.ANY, True, True), (Kind.QT, True, False), (Kind.NERO, False, True), (Kind.QT | Kind.NERO, True, True)],
)
def test_chapters_go_into_the_forms_chosen(sample, kinds, in_qt, in_nero):
    path = sample("h264_aac.mp4")  # 2 s of video and audio
    with zelmp4.open(path, edit=True) as f:
        f.set_chapters(LIST, kinds)
        f.save()
        qt, nero = f.get_chapters(Kind.QT), f.get_chapters(Kind.NERO)
    expected = [zelmp4.Chapter(0, "Intro", 1200), zelmp4.Chapter(1200, "Caf\u00e9 \u266b", 800)]  # "End" is past 2 s
    assert qt == (expected if in_qt else [])
    assert nero[:2] == (expected if in_nero else [])
    # ffprobe reads the QuickTime track, else the Nero list: every choice shows.
    assert ffprobe_chapters(path) == [(0, 1200, "Intro"), (1200, 2000, "Caf\u00e9 \u266b")]
    assert mutagen_chapters(path) == ([(0, "Intro"), (1200, "Caf\u00e9 \u266b")] if in_nero else [])


def test_chapters_are_replaced_and_removed(sample):
    path = sample("chapters_ffmpeg.m4a")
    with zelmp4.open(path, edit=True) as f:
        assert [c.title for c in f.chapters] == ["Intro", "Middle part", "The end"]
        f.chapters = [(0, "Only")]
        f.save()
        assert f.chapters == [zelmp4.Chapter(0, "Only", 3000)]
        del f.chapters
        f.save()
        assert f.chapters == [] and f.get_chapters(Kind.NERO) == []
    assert ffprobe_chapters(path) == [] and mutagen_chapters(path) == []
