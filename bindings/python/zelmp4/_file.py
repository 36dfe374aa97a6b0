"""An MP4 or M4A file opened through libzelmp4: zelmp4.open()."""

import ctypes
import math

from . import _arguments as arg
from . import _records as rec
from . import _status as st
from . import _structs as s
from ._handle import Handle
from ._records import ChapterKind, DataType, Placement
from ._tags import Tags
from ._library import lib
from .errors import FileAccessError, InvalidArgumentError, WrongTypeError

_READ, _EDIT = 1, 2
_MAX_WAIT_MS = 2**31 - 1


def open(path, edit=False, wait=None):
    """Opens a file to read (edit=False) or to edit. ``wait``: seconds an
    open or save waits for another holder of the file (None: the library's
    5 s)."""
    return File(path, edit, wait)


def _wait_ms(wait):
    if wait is None:
        return -1
    if isinstance(wait, bool) or not isinstance(wait, (int, float)):
        raise WrongTypeError(st.INVALID, detail=f"wait must be a number of seconds, not {type(wait).__name__}")
    if not wait >= 0 or math.isinf(wait):  # NaN fails the comparison
        raise InvalidArgumentError(st.INVALID, detail=f"wait must be a finite number of seconds from 0, not {wait}")
    return min(int(wait * 1000), _MAX_WAIT_MS)


def _kinds(kinds):
    if isinstance(kinds, bool) or not isinstance(kinds, int):
        raise WrongTypeError(st.INVALID, detail=f"kinds must be a ChapterKind, not {type(kinds).__name__}")
    return int(kinds)


def _index_count(handle, name, *arguments):
    count = ctypes.c_size_t()
    handle.call(name, *arguments, ctypes.byref(count))
    return count.value


class File:
    """A file opened by zelmp4.open(); a context manager that closes it.

    Reads show the file as opened or last saved. Edits (setting tags,
    covers, chapters) are queued and written together by save().
    """

    def __init__(self, path, edit=False, wait=None):
        if not isinstance(edit, bool):
            raise WrongTypeError(st.INVALID, detail=f"edit must be bool, not {type(edit).__name__}")
        self.path = path
        try:
            self._handle = Handle(arg.path(path), _EDIT if edit else _READ, _wait_ms(wait))
        except FileAccessError as error:
            error.filename = path
            raise
        self._tags = Tags(self)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __repr__(self):
        return f"<zelmp4.File {self.path!r}{' closed' if self.closed else ''}>"

    def close(self):
        """Lets go of the file (and the editors' lock) and drops unsaved edits; closing twice does nothing."""
        self._handle.close()

    @property
    def closed(self):
        return self._handle.closed

    # Reading.

    @property
    def tags(self):
        """The items by key name or alias (a mutable mapping; see zelmp4.keys())."""
        return self._tags

    @property
    def items(self):
        """Every item in file order (rec.Item), for what the named keys do not cover."""
        result = []
        for index in range(_index_count(self._handle, "zelmp4_item_count")):
            pointer = ctypes.POINTER(s.ItemStruct)()
            self._handle.call("zelmp4_item_get", index, ctypes.byref(pointer))
            try:
                result.append(rec.item_from(pointer.contents))
            finally:
                lib.zelmp4_buffer_free(pointer)
        return result

    @property
    def covers(self):
        """The cover images (rec.Cover: bytes with a format), the one players show first."""
        result = []
        for index in range(_index_count(self._handle, "zelmp4_cover_count")):
            data, size, format_ = ctypes.c_void_p(), ctypes.c_size_t(), ctypes.c_int()
            self._handle.call("zelmp4_cover_get", index, ctypes.byref(data), ctypes.byref(size), ctypes.byref(format_))
            result.append(rec.Cover(rec.take_bytes(data, size.value), format_.value))
        return result

    @covers.setter
    def covers(self, covers):
        """Replaces every cover: a list of bytes (the format told from them),
        of (bytes, DataType) pairs, or of Cover objects (their format kept)."""
        if isinstance(covers, (bytes, bytearray, memoryview, str)) or not hasattr(covers, "__iter__"):
            raise WrongTypeError(st.INVALID, detail=f"covers must be a list of bytes, not {type(covers).__name__}")
        images = [_cover_argument(cover, f"cover {index}") for index, cover in enumerate(covers)]
        self._handle.call("zelmp4_remove", b"covr")
        for data, format_ in images:
            self._handle.call("zelmp4_add_cover", data, len(data), format_)

    @covers.deleter
    def covers(self):
        self._handle.call("zelmp4_remove", b"covr")

    def get_chapters(self, kind=ChapterKind.ANY):
        """The chapters of one form (QT, NERO, or ANY: what a player shows)."""
        kind = _kinds(kind)
        result = []
        count = ctypes.c_size_t()
        self._handle.call("zelmp4_chapter_count", kind, ctypes.byref(count), None)
        for index in range(count.value):
            pointer = ctypes.POINTER(s.ChapterStruct)()
            self._handle.call("zelmp4_chapter_get", kind, index, ctypes.byref(pointer))
            try:
                result.append(rec.chapter_from(pointer.contents))
            finally:
                lib.zelmp4_buffer_free(pointer)
        return result

    def set_chapters(self, chapters, kinds=ChapterKind.ANY):
        """Queues a new chapter list of (start_ms, title) pairs, starts
        ascending, in the chosen forms (ANY: both); an empty list removes them."""
        kinds = _kinds(kinds)
        if isinstance(chapters, (str, bytes)) or not hasattr(chapters, "__iter__"):
            raise WrongTypeError(st.INVALID, detail=f"chapters must be a list of (start_ms, title), not {type(chapters).__name__}")
        starts, titles = [], []
        for index, chapter in enumerate(chapters):
            if not isinstance(chapter, (tuple, list)) or len(chapter) != 2:
                raise WrongTypeError(st.INVALID, detail=f"chapter {index} must be (start_ms, title), not {chapter!r}")
            starts.append(arg.integer(chapter[0], f"chapter {index}'s start", 0, arg.UINT64_MAX))
            titles.append(arg.text(chapter[1], f"chapter {index}'s title"))
        count = len(titles)
        self._handle.call(
            "zelmp4_set_chapters", kinds, (ctypes.c_char_p * count)(*titles), (ctypes.c_uint64 * count)(*starts), count
        )

    def remove_chapters(self, kinds=ChapterKind.ANY):
        self._handle.call("zelmp4_remove_chapters", _kinds(kinds))

    chapters = property(
        get_chapters,
        set_chapters,
        remove_chapters,
        "The chapters players show (rec.Chapter); set a list of (start_ms, title) to write both forms, del to remove.",
    )

    @property
    def tracks(self):
        result = []
        for index in range(_index_count(self._handle, "zelmp4_track_count")):
            track = s.sized(s.TrackStruct)
            self._handle.call("zelmp4_track_get", index, ctypes.byref(track))
            result.append(rec.track_from(track))
        return result

    @property
    def layout(self):
        layout = s.sized(s.LayoutStruct)
        self._handle.call("zelmp4_layout_get", ctypes.byref(layout))
        return rec.layout_from(layout)

    # Raw items.

    def set_item(self, key, value, type=DataType.IMPLICIT):
        """Queues an item in place of every item with this key: a str (UTF-8
        text), a list of str (one value each), bytes of the given data type,
        or a list of Value (any types, as File.items reads them)."""
        key_bytes = arg.text(key, "key")
        if isinstance(value, str):
            self._handle.call("zelmp4_set_text", key_bytes, arg.text(value, "value"))
        elif isinstance(value, (list, tuple)) and value and all(isinstance(v, rec.Value) for v in value):
            self._set_values(key_bytes, value)
        elif isinstance(value, (list, tuple)):
            texts = [arg.text(text, f"value {index}") for index, text in enumerate(value)]
            if not texts:
                raise InvalidArgumentError(st.INVALID, detail="an item needs at least one value (remove_item removes it)")
            self._handle.call("zelmp4_set_texts", key_bytes, (ctypes.c_char_p * len(texts))(*texts), len(texts))
        else:
            data = arg.data(value, "value")
            data_type = arg.integer(type, "type", 0, 0xFFFFFF)
            self._handle.call("zelmp4_set_data", key_bytes, data_type, data, len(data))

    def _set_values(self, key_bytes, values):
        payloads = [arg.data(value.data, f"value {index}'s data") for index, value in enumerate(values)]
        structs = (s.ValueStruct * len(values))()
        for struct, value, payload in zip(structs, values, payloads):
            struct.type = arg.integer(value.type, "a value's type", 0, 0xFFFFFF)
            struct.data = ctypes.cast(ctypes.c_char_p(payload), ctypes.c_void_p) if payload else None
            struct.data_size = len(payload)
        # payloads stays referenced until the call returns.
        self._handle.call("zelmp4_set_values", key_bytes, structs, len(values))

    def remove_item(self, key):
        """Queues the removal of every item with this key ("covr": every cover)."""
        self._handle.call("zelmp4_remove", arg.text(key, "key"))

    def remove_all_items(self):
        """Queues the removal of every item, covers included (chapters stay)."""
        self._handle.call("zelmp4_remove_all")

    # Saving.

    @property
    def pending(self):
        """The number of edits queued and not yet saved."""
        return _index_count(self._handle, "zelmp4_pending")

    def discard(self):
        """Drops the queued edits."""
        self._handle.call("zelmp4_discard")

    def preview_save(self):
        """Where a save of the queued edits would put the metadata (a Placement), writing nothing."""
        placement = ctypes.c_int()
        self._handle.call("zelmp4_preview_save", ctypes.byref(placement))
        return Placement(placement.value)

    def save(self, progress=None):
        """Writes every queued edit in one crash-consistent save. ``progress``
        (copied, total) is called during a save that rewrites the file; it
        cannot stop the save, and an exception it raises is raised once the
        save has ended. Returns True, or False when the new metadata is saved
        but the old copy could not be cleared (the next save finishes it)."""
        if progress is not None and not callable(progress):
            raise WrongTypeError(st.INVALID, detail=f"progress must be callable, not {type(progress).__name__}")
        options = s.sized(s.SaveOptions)
        raised = []
        if progress is not None:

            def report(copied, total, _context):
                if raised:
                    return
                try:
                    progress(copied, total)
                except BaseException as error:  # kept for after the save: ctypes would print and drop it
                    raised.append(error)

            options.progress = s.ProgressCallback(report)
        status = self._handle.save(options)
        if raised:
            raise raised[0]
        return status == st.OK


def _cover_argument(cover, what):
    if isinstance(cover, rec.Cover):
        return bytes(cover), int(cover.format)
    if isinstance(cover, tuple) and len(cover) == 2:
        return _image(cover[0], what), arg.integer(cover[1], f"{what}'s format", 0, 0xFFFFFF)
    return _image(cover, what), 0


def _image(data, what):
    data = arg.data(data, what)
    if not data:
        raise InvalidArgumentError(st.INVALID, detail=f"{what} is empty")
    return data
