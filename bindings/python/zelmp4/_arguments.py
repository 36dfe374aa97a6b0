"""Checks and converts Python arguments before they reach the library, so
that a wrong type or value raises the binding's exception instead of a
ctypes conversion error or a silently cut value."""

import os
import sys

from . import _status as st
from .errors import InvalidArgumentError, TooBigError, WrongTypeError

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
UINT64_MAX = 2**64 - 1


def _type_name(value):
    return type(value).__name__


def text(value, what):
    """UTF-8 bytes of a str, NUL-terminated by ctypes; a NUL inside would
    cut the text short in the library, so it is refused."""
    if not isinstance(value, str):
        raise WrongTypeError(st.INVALID, detail=f"{what} must be str, not {_type_name(value)}")
    try:
        encoded = value.encode("utf-8")
    except UnicodeEncodeError:
        raise InvalidArgumentError(st.INVALID, detail=f"{what} is not valid Unicode text") from None
    if b"\0" in encoded:
        raise InvalidArgumentError(st.INVALID, detail=f"{what} holds a NUL character")
    return encoded


def data(value, what):
    """bytes, bytearray or memoryview of bytes, as bytes."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise WrongTypeError(st.INVALID, detail=f"{what} must be bytes, not {_type_name(value)}")
    return bytes(value)


def integer(value, what, minimum=INT64_MIN, maximum=INT64_MAX):
    """A Python int (bool refused: True is no number) within the range."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise WrongTypeError(st.INVALID, detail=f"{what} must be int, not {_type_name(value)}")
    if value < minimum:
        raise InvalidArgumentError(st.INVALID, detail=f"{what} must be at least {minimum}, not {value}")
    if value > maximum:
        raise TooBigError(st.TOO_BIG, detail=f"{what} must be at most {maximum}, not {value}")
    return value


def flag(value, what):
    if not isinstance(value, bool):
        raise WrongTypeError(st.INVALID, detail=f"{what} must be bool, not {_type_name(value)}")
    return value


def path(value):
    """A path as the library takes it: UTF-8 on Windows, the file system's
    own bytes elsewhere (names that are not UTF-8 reach their file too)."""
    try:
        value = os.fspath(value)
    except TypeError:
        raise WrongTypeError(st.INVALID, detail=f"path must be str, bytes or os.PathLike, not {_type_name(value)}") from None
    if isinstance(value, str):
        try:
            value = value.encode("utf-8") if sys.platform == "win32" else os.fsencode(value)
        except UnicodeEncodeError:
            raise InvalidArgumentError(st.INVALID, detail="path is not valid Unicode text") from None
    if b"\0" in value:
        raise InvalidArgumentError(st.INVALID, detail="path holds a NUL character")
    return value
