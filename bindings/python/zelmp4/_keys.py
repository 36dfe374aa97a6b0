"""The library's table of named keys: the names and aliases the tool, this
binding and the .NET one share ("title", "album_artist", "bpm"), each with
the item it stands for and how its value is given."""

import ctypes
import enum
import functools
from typing import Dict, NamedTuple, Tuple

from . import _status as st
from . import _structs as s
from ._library import lib
from .errors import MissingKeyError, error_for


class ValueForm(enum.IntEnum):
    TEXT = 1  # str
    INTEGER = 2  # int from minimum to maximum
    PAIR = 3  # (number, total)
    FLAG = 4  # bool
    GENRE = 5  # str: a genre name
    COVER = 6  # cover images: File.covers


class Key(NamedTuple):
    name: str
    item_key: str
    aliases: Tuple[str, ...]
    meaning: str
    form: ValueForm
    minimum: int
    maximum: int
    item_codes: Tuple[str, ...]  # every item the key stands for, item_key first
    value_names: Dict[str, int]  # names of an INTEGER key's numbers ("audiobook": 2)


def _key_from(info):
    def text(raw):
        return (raw or b"").decode("utf-8")

    try:
        form = ValueForm(info.form)
    except ValueError:
        form = info.form
    return Key(
        text(info.name), text(info.item_key), tuple(text(info.aliases).split()), text(info.meaning), form,
        info.minimum, info.maximum, tuple(text(info.item_codes).split()), _value_names(text(info.value_names)),
    )


def _value_names(words):
    """"music=1 audiobook=2 ..." as a dict; the first name of a number is kept first."""
    names = {}
    for word in words.split():
        name, _, number = word.partition("=")
        names.setdefault(name, int(number))
    return names


def find_key(name):
    """The key a name, alias (ASCII case ignored) or item code stands for;
    MissingKeyError for any other name."""
    if not isinstance(name, str):
        raise MissingKeyError(st.NOT_FOUND, detail=f"a key is a str, not {type(name).__name__}")
    key = _looked_up(name)
    if isinstance(key, int):
        raise error_for(key, detail=f"no key is called {name!r}", lookup_class=MissingKeyError)
    return key


# The table is static: each name is asked of the library once (a tag read
# would otherwise spend more time finding its key than reading it).
@functools.lru_cache(maxsize=1024)
def _looked_up(name):
    """The Key, or the status why there is none."""
    info = s.sized(s.KeyInfoStruct)
    try:
        encoded = name.encode("utf-8")
    except UnicodeEncodeError:
        return st.NOT_FOUND
    if b"\0" in encoded:
        return st.NOT_FOUND
    status = lib.zelmp4_key_find(encoded, ctypes.byref(info))
    return _key_from(info) if status == st.OK else status


def keys():
    """Every named key, in the library's order."""
    count = ctypes.c_size_t()
    status = lib.zelmp4_key_count(ctypes.byref(count))
    if status != st.OK:
        raise error_for(status)
    result = []
    for index in range(count.value):
        info = s.sized(s.KeyInfoStruct)
        status = lib.zelmp4_key_get(index, ctypes.byref(info))
        if status != st.OK:
            raise error_for(status)
        result.append(_key_from(info))
    return result
