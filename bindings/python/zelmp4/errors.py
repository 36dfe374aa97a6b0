"""The binding's exceptions: one class per kind of failure, each carrying
the library's status, its message and the errno of the failed file
operation.

Each class also derives from the built-in exception a Python program
would catch for the same fault, so that ``except KeyError``, ``except
ValueError`` and ``except OSError`` work as they do elsewhere.
"""

from . import _status as st
from ._library import lib


def status_message(status):
    """The library's English text of a status."""
    return lib.zelmp4_status_message(status).decode("utf-8", "replace")


def fallback_message(fallback):
    """The library's English text of why a save did not rewrite the file."""
    return lib.zelmp4_fallback_message(fallback).decode("utf-8", "replace")


class Error(Exception):
    """A failed call: ``status`` (a zelmp4 status), ``message`` (its text),
    ``errno`` (of the failed file operation, 0 when none is known),
    ``detail`` (what the binding found wrong, or None), ``fallback`` (why
    a save gave up rewriting the file, 0 for no reason) and ``busy_with``
    (after BUSY: who held the file)."""

    def __init__(self, status, message=None, errno=0, detail=None, fallback=0):
        self.status = status
        self.message = status_message(status) if message is None else message
        self.detail = detail
        self.fallback = fallback
        self.busy_with = 0
        super().__init__(status, self.message, errno)
        # Set after the base classes' constructors: OSError reads its own
        # meaning into three arguments (errno, strerror, filename).
        self.errno = errno
        if isinstance(self, OSError):
            self.strerror, self.filename = self.message, None

    def __str__(self):
        text = self.message if self.detail is None else f"{self.message}: {self.detail}"
        if self.errno:
            text += f" (errno {self.errno})"
        if self.fallback:
            text += f"; {fallback_message(self.fallback)}"
        return text

    def __repr__(self):
        return f"{type(self).__name__}({self.status}, {self.message!r}, {self.errno})"


class InvalidArgumentError(Error, ValueError):
    """An argument the library or the binding does not take: an unknown kind,
    bad text, a negative start, chapters out of order."""


class WrongTypeError(InvalidArgumentError, TypeError):
    """An argument of the wrong Python type (a str where bytes go, a bool or
    None where a number goes)."""


class ClosedError(Error, ValueError):
    """A call on a file that was closed (ValueError, as for Python's own closed files)."""


class ReadOnlyError(Error):
    """An edit of a file opened for reading only."""


class NotFoundError(Error, LookupError):
    """No such item, cover, chapter or track."""


class MissingKeyError(NotFoundError, KeyError):
    """``tags[name]``: the file has no such item, or no key has that name."""

    def __str__(self):
        # KeyError would show only the repr of its first argument.
        return Error.__str__(self)


class TooBigError(Error, ValueError):
    """A value too long or too large for its place in the file."""


class FileAccessError(Error, OSError):
    """The path names no file, or one that may not be read or written, or a
    folder; or reading or writing it failed (disk full, size limit, I/O)."""

    def __str__(self):
        return Error.__str__(self)


class NotMp4Error(Error):
    """Not an MP4 file (or MP4 boxes without a movie: a still image, a segment)."""


class DamagedFileError(Error):
    """An MP4 file whose structure is broken or that ends too soon."""


class BusyError(Error):
    """Another editor, save or reader held the file past the wait;
    ``busy_with`` says which: BUSY_EDITOR or BUSY_SAVE."""

    BUSY_EDITOR = 1  # another editor, in any process, holds the file
    BUSY_SAVE = 2  # another program kept saving or reading it


class ChangedError(Error):
    """Another program changed the file after it was opened."""


class NoRoomError(Error):
    """The file's layout leaves no room for the new metadata."""


_CLASS_OF_STATUS = {
    st.MISUSE: InvalidArgumentError,
    st.INVALID: InvalidArgumentError,
    st.CLOSED: ClosedError,
    st.READ_ONLY: ReadOnlyError,
    st.NOT_FOUND: NotFoundError,
    st.TOO_BIG: TooBigError,
    st.NO_SUCH_FILE: FileAccessError,
    st.NO_PERMISSION: FileAccessError,
    st.NOT_REGULAR: FileAccessError,
    st.DISK_FULL: FileAccessError,
    st.SIZE_LIMIT: FileAccessError,
    st.IO_ERROR: FileAccessError,
    st.NOT_MP4: NotMp4Error,
    st.NO_MOVIE: NotMp4Error,
    st.CORRUPT: DamagedFileError,
    st.TRUNCATED: DamagedFileError,
    st.BUSY: BusyError,
    st.CHANGED: ChangedError,
    st.NO_ROOM: NoRoomError,
}


def error_for(status, errno=0, detail=None, fallback=0, lookup_class=None):
    """The exception for a failed status; ``lookup_class`` in place of
    NotFoundError where the caller needs a KeyError or IndexError."""
    cls = _CLASS_OF_STATUS.get(status, Error)
    if status == st.NOT_FOUND and lookup_class is not None:
        cls = lookup_class
    return cls(status, errno=errno, detail=detail, fallback=fallback)
