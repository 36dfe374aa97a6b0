"""Bad input: every bad call raises the binding's exception with the
library's status and message, nothing crashes, and no file changes."""

import errno
import gc

import pytest
import zelmp4

from conftest import DATA
from readers import digest, mutagen_tags

E = zelmp4
LIST = [(0, "Intro")]

# what the call does, the exception, its status
BAD_EDITS = [
    ("str where bytes go", lambda f: setattr(f, "covers", ["front.jpg"]), E.WrongTypeError, 2),
    ("bytes where a list goes", lambda f: setattr(f, "covers", b"\xff\xd8"), E.WrongTypeError, 2),
    ("empty cover", lambda f: setattr(f, "covers", [b""]), E.InvalidArgumentError, 2),
    ("cover format past 24 bits", lambda f: setattr(f, "covers", [(b"x", 1 << 24)]), E.TooBigError, 6),
    ("negative start", lambda f: setattr(f, "chapters", [(-1, "a")]), E.InvalidArgumentError, 2),
    ("bytes title", lambda f: setattr(f, "chapters", [(0, b"a")]), E.WrongTypeError, 2),
    ("None title", lambda f: setattr(f, "chapters", [(0, None)]), E.WrongTypeError, 2),
    ("bool start", lambda f: setattr(f, "chapters", [(True, "a")]), E.WrongTypeError, 2),
    ("float start", lambda f: setattr(f, "chapters", [(1.5, "a")]), E.WrongTypeError, 2),
    ("chapter not a pair", lambda f: setattr(f, "chapters", ["Intro"]), E.WrongTypeError, 2),
    ("starts out of order", lambda f: setattr(f, "chapters", [(1000, "b"), (0, "a")]), E.InvalidArgumentError, 2),
    ("title too long", lambda f: setattr(f, "chapters", [(0, "a" * 2000)]), E.TooBigError, 6),
    ("unknown chapter kind", lambda f: f.set_chapters(LIST, 8), E.InvalidArgumentError, 2),
    ("kind as text", lambda f: f.get_chapters("qt"), E.WrongTypeError, 2),
    ("text for a number", lambda f: f.tags.__setitem__("bpm", "fast"), E.WrongTypeError, 2),
    ("None for a number", lambda f: f.tags.__setitem__("bpm", None), E.WrongTypeError, 2),
    ("bool for a number", lambda f: f.tags.__setitem__("bpm", True), E.WrongTypeError, 2),
    ("number too big", lambda f: f.tags.__setitem__("bpm", 70000), E.TooBigError, 6),
    ("number past 64 bits", lambda f: f.tags.__setitem__("tv_season", 1 << 70), E.TooBigError, 6),
    ("negative number", lambda f: f.tags.__setitem__("bpm", -1), E.InvalidArgumentError, 2),
    ("three in a pair", lambda f: f.tags.__setitem__("tracknum", (1, 2, 3)), E.WrongTypeError, 2),
    ("pair too big", lambda f: f.tags.__setitem__("disk", (70000, 1)), E.TooBigError, 6),
    ("number for text", lambda f: f.tags.__setitem__("title", 5), E.WrongTypeError, 2),
    ("NUL in text", lambda f: f.tags.__setitem__("title", "a\0b"), E.InvalidArgumentError, 2),
    ("lone surrogate", lambda f: f.tags.__setitem__("title", "\ud800"), E.InvalidArgumentError, 2),
    ("int for a flag", lambda f: f.tags.__setitem__("compilation", 1), E.WrongTypeError, 2),
    ("bad item key", lambda f: f.set_item("no such key", "x"), E.InvalidArgumentError, 2),
    ("item type past 24 bits", lambda f: f.set_item("----:org.example:X", b"x", 1 << 24), E.TooBigError, 6),
    ("int item value", lambda f: f.set_item("----:org.example:X", 5), E.WrongTypeError, 2),
    ("no item values", lambda f: f.set_item("----:org.example:X", []), E.InvalidArgumentError, 2),
    ("str as a value's data", lambda f: f.set_item("----:org.example:X", [E.Value(1, "x")]), E.WrongTypeError, 2),
    ("progress not callable", lambda f: f.save(progress=5), E.WrongTypeError, 2),
]


def test_bad_edits_raise_and_leave_the_file_as_it_was(sample):
    path = sample("tagged_cover.m4a")
    before = digest(path)
    with zelmp4.open(path, edit=True) as f:
        for what, call, cls, status in BAD_EDITS:
            with pytest.raises(cls) as raised:
                call(f)
            error = raised.value
            assert (error.status, error.message) == (status, zelmp4.status_message(status)), what
            assert isinstance(error, zelmp4.Error) and str(error).startswith(error.message), what
        assert f.pending == 0
        assert f.save() is True  # nothing queued, nothing written
    assert digest(path) == before


def test_closed_and_read_only_files_refuse_every_call(sample):
    path = sample("tagged_cover.m4a")
    before = digest(path)
    with zelmp4.open(path) as f:
        for call in (lambda: f.tags.__setitem__("title", "x"), lambda: f.tags.__delitem__("title"),
                     lambda: setattr(f, "chapters", LIST), lambda: setattr(f, "covers", [b"x"]), f.save):
            with pytest.raises(zelmp4.ReadOnlyError) as raised:
                call()
            assert raised.value.status == 4
        assert f.tags["title"] == "Old Title"
    f.close()  # twice: nothing happens
    assert f.closed
    for call in (lambda: f.tags["title"], lambda: list(f.tags), lambda: f.covers, lambda: f.chapters,
                 lambda: f.tracks, lambda: f.layout, lambda: f.items, f.save, f.preview_save):
        with pytest.raises(zelmp4.ClosedError) as raised:
            call()
        assert raised.value.status == 3 and isinstance(raised.value, ValueError)
    assert digest(path) == before


def test_opening_what_is_no_good_mp4_says_why(tmp_path):
    tagged = (DATA / "tagged_cover.m4a").read_bytes()
    moov = tagged.index(b"moov")
    files = {
        "cut.m4a": tagged[:3000],
        "huge_moov.m4a": tagged[: moov - 4] + b"\x7f\xff\xff\xff" + tagged[moov:],
        "empty.m4a": b"",
        "picture.m4a": (DATA / "cover.jpg").read_bytes(),
    }
    for name, content in files.items():
        (tmp_path / name).write_bytes(content)
    cases = [
        ("cut.m4a", E.DamagedFileError, 13, 0),
        ("huge_moov.m4a", E.DamagedFileError, 13, 0),
        ("empty.m4a", E.NotMp4Error, 11, 0),
        ("picture.m4a", E.NotMp4Error, 11, 0),
        ("missing.m4a", E.FileAccessError, 8, errno.ENOENT),
        (".", E.FileAccessError, 10, errno.EISDIR),
    ]
    for name, cls, status, error_number in cases:
        for edit in (False, True):
            with pytest.raises(cls) as raised:
                zelmp4.open(tmp_path / name, edit=edit)
            assert (raised.value.status, raised.value.errno) == (status, error_number), name
    assert {name: (tmp_path / name).read_bytes() for name in files} == files
    with pytest.raises(OSError) as raised:
        zelmp4.open(tmp_path / "missing.m4a")
    assert raised.value.filename == tmp_path / "missing.m4a"


@pytest.mark.parametrize(
    "arguments, cls",
    [((5,), E.WrongTypeError), (("a\0b",), E.InvalidArgumentError), ((b"x", "yes"), E.WrongTypeError),
     ((b"x", True, -1), E.InvalidArgumentError), ((b"x", True, True), E.WrongTypeError),
     ((b"x", True, float("nan")), E.InvalidArgumentError)],
)
def test_bad_open_arguments(arguments, cls):
    with pytest.raises(cls):
        zelmp4.open(*arguments)


def test_second_editor_is_busy_and_the_first_keeps_its_file(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as first:
        with pytest.raises(zelmp4.BusyError) as raised:
            zelmp4.open(path, edit=True, wait=0)
        assert raised.value.status == 14 and raised.value.busy_with == zelmp4.BusyError.BUSY_EDITOR
        first.tags["title"] = "Mine"
        first.save()
    with zelmp4.open(path) as f:
        assert f.tags["title"] == "Mine"


def test_a_file_dropped_unclosed_lets_go_of_its_lock(sample):
    path = sample("tagged_cover.m4a")
    zelmp4.open(path, edit=True)  # never closed
    gc.collect()
    with zelmp4.open(path, edit=True, wait=0) as f:
        assert f.tags["title"] == "Old Title"


def test_a_progress_callback_cannot_break_the_save(sample):
    path = sample("aac_faststart.m4a")  # no room in front of the media: the save rewrites it
    with zelmp4.open(path, edit=True) as f:
        f.tags["title"] = "Saved"
        assert f.preview_save() == zelmp4.Placement.REWRITE

        def misbehave(copied, total):
            f.tags["artist"] = "inside"  # the file being saved may not be used

        with pytest.raises(zelmp4.InvalidArgumentError) as raised:
            f.save(progress=misbehave)
        assert raised.value.status == 1
        assert f.tags["title"] == "Saved" and "artist" not in f.tags and f.pending == 0
    assert mutagen_tags(path)["\u00a9nam"] == ["Saved"]
