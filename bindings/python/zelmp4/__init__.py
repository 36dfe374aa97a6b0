"""zelmp4: read and edit the tags, covers and chapters of MP4 and M4A files
through libzelmp4.

    import zelmp4
    with zelmp4.open("song.m4a", edit=True) as f:
        f.tags["title"] = "Hello"
        f.chapters = [(0, "Intro"), (90500, "Verse")]
        f.save()
"""

from . import _version
from ._file import File, open
from ._keys import Key, ValueForm, find_key, keys
from ._library import lib as _lib
from ._records import Chapter, ChapterKind, Cover, DataType, Item, Layout, Placement, Track, TrackKind, Value
from .errors import (
    BusyError,
    ChangedError,
    ClosedError,
    DamagedFileError,
    Error,
    FileAccessError,
    InvalidArgumentError,
    MissingKeyError,
    NoRoomError,
    NotFoundError,
    NotMp4Error,
    ReadOnlyError,
    TooBigError,
    WrongTypeError,
    fallback_message,
    status_message,
)

VERSION = _version.package_version()
__version__ = "%d.%d.%d" % VERSION
library_version = _lib.zelmp4_version_text().decode("ascii")


def _check_library_version():
    number = _lib.zelmp4_version()
    loaded = (number // 10000, number // 100 % 100, number % 100)
    # The same major version, and at least the minor this package calls.
    if loaded[0] != VERSION[0] or loaded[:2] < VERSION[:2]:
        raise ImportError(
            f"zelmp4 {__version__} needs libzelmp4 {VERSION[0]}.{VERSION[1]} or a later {VERSION[0]}.x, "
            f"but {_lib._name} is %d.%d.%d" % loaded
        )


_check_library_version()

__all__ = [
    "open", "File", "keys", "find_key", "Key", "ValueForm", "Chapter", "ChapterKind", "Cover", "DataType", "Item",
    "Layout", "Placement", "Track", "TrackKind", "Value", "Error", "InvalidArgumentError", "WrongTypeError",
    "ClosedError", "ReadOnlyError", "NotFoundError", "MissingKeyError", "TooBigError", "FileAccessError",
    "NotMp4Error", "DamagedFileError", "BusyError", "ChangedError", "NoRoomError", "status_message",
    "fallback_message", "VERSION", "library_version",
]
