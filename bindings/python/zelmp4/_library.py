"""Finds libzelmp4 and declares the argument and result types of every call.

The library is looked for in this order: the path in the environment
variable ZELMP4_LIBRARY, this package's own folder (a copy shipped beside
it), then the system's loader. Every call is declared, so that ctypes
never falls back to converting arguments and results as plain C ints
(which would cut 64-bit pointers and sizes).
"""

import ctypes
import ctypes.util
import os
import sys
from ctypes import POINTER, c_char_p, c_int, c_int64, c_size_t, c_uint32, c_uint64, c_void_p

from . import _structs as s

if sys.platform == "win32":
    _FILE_NAMES = ("zelmp4.dll",)
elif sys.platform == "darwin":
    _FILE_NAMES = ("libzelmp4.1.dylib", "libzelmp4.dylib")
else:
    _FILE_NAMES = ("libzelmp4.so.1",)

_file = c_void_p  # zelmp4_file*, opaque
_out_buffer = POINTER(c_void_p)  # char** and void**: kept as raw pointers so that they can be freed

# name: (result type, argument types)
_CALLS = {
    "zelmp4_version": (c_int, []),
    "zelmp4_version_text": (c_char_p, []),
    "zelmp4_status_message": (c_char_p, [c_int]),
    "zelmp4_fallback_message": (c_char_p, [c_int]),
    "zelmp4_open": (c_int, [c_char_p, c_int, POINTER(s.OpenOptions), POINTER(_file)]),
    "zelmp4_close": (c_int, [_file]),
    "zelmp4_free": (None, [_file]),
    "zelmp4_buffer_free": (None, [c_void_p]),
    "zelmp4_last_failure": (c_int, [_file, POINTER(s.Failure)]),
    "zelmp4_track_count": (c_int, [_file, POINTER(c_size_t)]),
    "zelmp4_track_get": (c_int, [_file, c_size_t, POINTER(s.TrackStruct)]),
    "zelmp4_item_count": (c_int, [_file, POINTER(c_size_t)]),
    "zelmp4_item_get": (c_int, [_file, c_size_t, POINTER(POINTER(s.ItemStruct))]),
    "zelmp4_get_text": (c_int, [_file, c_char_p, _out_buffer, POINTER(c_size_t)]),
    "zelmp4_get_integer": (c_int, [_file, c_char_p, POINTER(c_int64)]),
    "zelmp4_get_pair": (c_int, [_file, c_char_p, POINTER(c_uint32), POINTER(c_uint32)]),
    "zelmp4_get_bool": (c_int, [_file, c_char_p, POINTER(c_int)]),
    "zelmp4_get_genre": (c_int, [_file, _out_buffer]),
    "zelmp4_cover_count": (c_int, [_file, POINTER(c_size_t)]),
    "zelmp4_cover_get": (c_int, [_file, c_size_t, _out_buffer, POINTER(c_size_t), POINTER(c_int)]),
    "zelmp4_chapter_count": (c_int, [_file, c_int, POINTER(c_size_t), POINTER(c_int)]),
    "zelmp4_chapter_get": (c_int, [_file, c_int, c_size_t, POINTER(POINTER(s.ChapterStruct))]),
    "zelmp4_layout_get": (c_int, [_file, POINTER(s.LayoutStruct)]),
    "zelmp4_set_text": (c_int, [_file, c_char_p, c_char_p]),
    "zelmp4_set_texts": (c_int, [_file, c_char_p, POINTER(c_char_p), c_size_t]),
    "zelmp4_set_integer": (c_int, [_file, c_char_p, c_int64]),
    "zelmp4_set_pair": (c_int, [_file, c_char_p, c_uint32, c_uint32]),
    "zelmp4_set_bool": (c_int, [_file, c_char_p, c_int]),
    "zelmp4_set_genre": (c_int, [_file, c_char_p]),
    "zelmp4_set_data": (c_int, [_file, c_char_p, c_uint32, c_void_p, c_size_t]),
    "zelmp4_set_values": (c_int, [_file, c_char_p, POINTER(s.ValueStruct), c_size_t]),
    "zelmp4_remove": (c_int, [_file, c_char_p]),
    "zelmp4_remove_all": (c_int, [_file]),
    "zelmp4_set_cover": (c_int, [_file, c_void_p, c_size_t, c_int]),
    "zelmp4_add_cover": (c_int, [_file, c_void_p, c_size_t, c_int]),
    "zelmp4_remove_cover": (c_int, [_file, c_size_t]),
    "zelmp4_set_chapters": (c_int, [_file, c_int, POINTER(c_char_p), POINTER(c_uint64), c_size_t]),
    "zelmp4_remove_chapters": (c_int, [_file, c_int]),
    "zelmp4_pending": (c_int, [_file, POINTER(c_size_t)]),
    "zelmp4_discard": (c_int, [_file]),
    "zelmp4_preview_save": (c_int, [_file, POINTER(c_int)]),
    "zelmp4_save": (c_int, [_file, POINTER(s.SaveOptions)]),
    "zelmp4_key_count": (c_int, [POINTER(c_size_t)]),
    "zelmp4_key_get": (c_int, [c_size_t, POINTER(s.KeyInfoStruct)]),
    "zelmp4_key_find": (c_int, [c_char_p, POINTER(s.KeyInfoStruct)]),
}


def _candidates():
    explicit = os.environ.get("ZELMP4_LIBRARY")
    if explicit:
        # Only this one: a path given on purpose must not be passed over quietly.
        return [explicit]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [os.path.join(here, name) for name in _FILE_NAMES if os.path.exists(os.path.join(here, name))]
    system = ctypes.util.find_library("zelmp4")
    found += [system] if system else []
    return found + list(_FILE_NAMES)


def _load():
    failures = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
    raise ImportError("zelmp4: libzelmp4 could not be loaded (set ZELMP4_LIBRARY to its path): " + "; ".join(failures))


def _declare(library):
    for name, (result, arguments) in _CALLS.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise ImportError(f"zelmp4: {library._name} has no {name}: it is older than this package") from None
        function.restype = result
        function.argtypes = arguments
    return library


lib = _declare(_load())
