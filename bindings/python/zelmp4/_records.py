"""What reads hand back: plain values copied out of the library's buffers,
which are released at once."""

import ctypes
import enum
from typing import NamedTuple, Optional, Tuple

from ._library import lib


class ChapterKind(enum.IntFlag):
    """Chapter forms, to read one or to choose which to write."""

    ANY = 1  # reading: what players show (the QuickTime track, else the Nero list); writing: both
    QT = 2  # the QuickTime chapter track
    NERO = 4  # the Nero `chpl` list


class DataType(enum.IntEnum):
    """Data types of item values; a cover's format is one of the image ones."""

    IMPLICIT = 0
    UTF8 = 1
    UTF16 = 2
    GIF = 12
    JPEG = 13
    PNG = 14
    INTEGER = 21
    BMP = 27


class Placement(enum.IntEnum):
    """Where a save would put the metadata (File.preview_save())."""

    UNCHANGED = 0
    IN_PLACE = 1
    AT_END = 2
    REWRITE = 3
    NO_ROOM = 4


class TrackKind(enum.IntEnum):
    OTHER = 0
    AUDIO = 1
    VIDEO = 2
    TEXT = 3
    HINT = 4
    META = 5


class Chapter(NamedTuple):
    start_ms: int
    title: str
    duration_ms: int


class Track(NamedTuple):
    id: int
    kind: TrackKind
    handler: str
    enabled: bool
    chapter_track: bool
    time_scale: int
    media_duration: int
    movie_time_scale: int
    presented_duration: int


class Layout(NamedTuple):
    moov_first: bool
    fragmented: bool
    file_size: int
    moov_offset: int
    moov_size: int
    room: int


class Value(NamedTuple):
    """One value of an item: its data type (a DataType or any other 24-bit
    number), its locale field and its bytes."""

    type: int
    data: bytes
    locale: int = 0


class Item(NamedTuple):
    """One item as the file holds it. ``key`` is what the item calls take
    ("©nam", "----:com.apple.iTunes:MOOD"); ``code`` the four code bytes;
    ``mean`` and ``name`` a freeform item's (None for others)."""

    key: str
    code: bytes
    mean: Optional[str]
    name: Optional[str]
    values: Tuple[Value, ...]


class Cover(bytes):
    """A cover image: its bytes, with the ``format`` the file gives them (a
    DataType: JPEG, PNG, BMP, GIF, or IMPLICIT for another)."""

    def __new__(cls, data, format=DataType.IMPLICIT):
        cover = super().__new__(cls, data)
        cover.format = _data_type(format)
        return cover

    def __repr__(self):
        return f"Cover({len(self)} bytes, {self.format!r})"


def _data_type(number):
    return _enum_or_number(DataType, number)


def take_bytes(pointer, size=None):
    """Copies a buffer the library handed out (size bytes, or up to its NUL
    when size is None), then releases it."""
    try:
        if not pointer.value or size == 0:
            return b""
        return ctypes.string_at(pointer) if size is None else ctypes.string_at(pointer, size)
    finally:
        lib.zelmp4_buffer_free(pointer)


def _text(raw):
    return None if raw is None else raw.decode("utf-8", "replace")


def item_from(struct):
    values = tuple(
        Value(_data_type(value.type), ctypes.string_at(value.data, value.data_size) if value.data_size else b"", value.locale)
        for value in struct.values[: struct.value_count]
    )
    return Item(_text(struct.key), bytes(struct.code_bytes), _text(struct.mean), _text(struct.name), values)


def chapter_from(struct):
    title = ctypes.string_at(struct.title, struct.title_length).decode("utf-8", "replace")
    return Chapter(struct.start_ms, title, struct.duration_ms)


def track_from(struct):
    return Track(
        struct.id,
        _enum_or_number(TrackKind, struct.kind),
        struct.handler.decode("latin-1"),
        bool(struct.enabled),
        bool(struct.chapter_track),
        struct.time_scale,
        struct.media_duration,
        struct.movie_time_scale,
        struct.presented_duration,
    )


def layout_from(struct):
    return Layout(
        bool(struct.moov_first), bool(struct.fragmented), struct.file_size, struct.moov_offset, struct.moov_size, struct.room
    )


def _enum_or_number(enum_type, number):
    try:
        return enum_type(number)
    except ValueError:
        return number
