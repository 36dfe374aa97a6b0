"""The C structs of libzelmp4, field for field as zelmp4.h lays them out."""

import ctypes
from ctypes import POINTER, c_char, c_char_p, c_int, c_int32, c_int64, c_size_t, c_uint8, c_uint32, c_uint64, c_void_p

ProgressCallback = ctypes.CFUNCTYPE(None, c_uint64, c_uint64, c_void_p)


class OpenOptions(ctypes.Structure):
    _fields_ = [("size", c_uint32), ("lock_wait_ms", c_int32)]


class SaveOptions(ctypes.Structure):
    _fields_ = [("size", c_uint32), ("progress", ProgressCallback), ("progress_context", c_void_p)]


class Failure(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("status", c_int32),
        ("system_error", c_int32),
        ("fallback", c_int32),
        ("cleanup", c_int32),
        ("busy_with", c_int32),
    ]


class TrackStruct(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("id", c_uint32),
        ("kind", c_int32),
        ("handler", c_char * 5),
        ("enabled", c_uint8),
        ("chapter_track", c_uint8),
        ("time_scale", c_uint32),
        ("media_duration", c_uint64),
        ("movie_time_scale", c_uint32),
        ("presented_duration", c_uint64),
    ]


class ValueStruct(ctypes.Structure):
    _fields_ = [("type", c_uint32), ("locale", c_uint32), ("data", c_void_p), ("data_size", c_uint64)]


class ItemStruct(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("code_bytes", c_uint8 * 4),
        ("key", c_char_p),
        ("mean", c_char_p),
        ("name", c_char_p),
        ("value_count", c_uint32),
        ("values", POINTER(ValueStruct)),
    ]


class ChapterStruct(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("start_ms", c_uint64),
        ("duration_ms", c_uint64),
        ("title", c_void_p),
        ("title_length", c_size_t),
    ]


class LayoutStruct(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("moov_first", c_uint8),
        ("fragmented", c_uint8),
        ("file_size", c_uint64),
        ("moov_offset", c_uint64),
        ("moov_size", c_uint64),
        ("room", c_uint64),
    ]


class KeyInfoStruct(ctypes.Structure):
    _fields_ = [
        ("struct_size", c_size_t),
        ("name", c_char_p),
        ("item_key", c_char_p),
        ("aliases", c_char_p),
        ("meaning", c_char_p),
        ("form", c_int),
        ("minimum", c_int64),
        ("maximum", c_int64),
        ("item_codes", c_char_p),
        ("value_names", c_char_p),
    ]


def sized(struct_type):
    """A struct of this type with its size field set, as every call that fills one wants."""
    value = struct_type()
    first_field = struct_type._fields_[0][0]
    setattr(value, first_field, ctypes.sizeof(struct_type))
    return value
