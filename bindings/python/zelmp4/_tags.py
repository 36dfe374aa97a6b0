"""``File.tags``: the file's items by the library's key names and aliases,
each read and written in its key's form (str, int, (number, total), bool,
a genre name).

Reads show the file as it was opened or last saved; edits are queued and
show after File.save(), as everywhere in the library.
"""

import collections.abc
import ctypes

from . import _arguments as arg
from . import _status as st
from ._keys import ValueForm, find_key
from ._records import take_bytes
from .errors import InvalidArgumentError, MissingKeyError, WrongTypeError

_PAIR_MAXIMUM = 65535


class Tags(collections.abc.MutableMapping):
    def __init__(self, file):
        self._file = file

    def __getitem__(self, name):
        key = find_key(name)
        item_key = arg.text(key.item_key, "key")
        call = self._file._handle.call
        if key.form == ValueForm.COVER:
            covers = self._file.covers
            if not covers:
                raise MissingKeyError(st.NOT_FOUND, detail="the file has no cover")
            return covers
        if key.form == ValueForm.INTEGER:
            value = ctypes.c_int64()
            call("zelmp4_get_integer", item_key, ctypes.byref(value), lookup_class=MissingKeyError)
            return value.value
        if key.form == ValueForm.PAIR:
            number, total = ctypes.c_uint32(), ctypes.c_uint32()
            call("zelmp4_get_pair", item_key, ctypes.byref(number), ctypes.byref(total), lookup_class=MissingKeyError)
            return number.value, total.value
        if key.form == ValueForm.FLAG:
            value = ctypes.c_int()
            call("zelmp4_get_bool", item_key, ctypes.byref(value), lookup_class=MissingKeyError)
            return bool(value.value)
        # A failed call leaves the buffer null: only a success hands one out.
        buffer, length = ctypes.c_void_p(), ctypes.c_size_t()
        if key.form == ValueForm.GENRE:
            call("zelmp4_get_genre", ctypes.byref(buffer), lookup_class=MissingKeyError)
            return take_bytes(buffer).decode("utf-8", "replace")
        call("zelmp4_get_text", item_key, ctypes.byref(buffer), ctypes.byref(length), lookup_class=MissingKeyError)
        return take_bytes(buffer, length.value).decode("utf-8", "replace")

    def __setitem__(self, name, value):
        key = find_key(name)
        item_key = arg.text(key.item_key, "key")
        what = f"the value of {key.name!r}"
        call = self._file._handle.call
        if key.form == ValueForm.COVER:
            self._file.covers = value
        elif key.form == ValueForm.INTEGER:
            if isinstance(value, str) and value.lower() in key.value_names:
                value = key.value_names[value.lower()]
            call("zelmp4_set_integer", item_key, arg.integer(value, what, key.minimum, key.maximum))
        elif key.form == ValueForm.PAIR:
            number, total = _pair(value, what)
            call("zelmp4_set_pair", item_key, number, total)
        elif key.form == ValueForm.FLAG:
            call("zelmp4_set_bool", item_key, int(arg.flag(value, what)))
        elif key.form == ValueForm.GENRE:
            call("zelmp4_set_genre", arg.text(value, what))
        elif isinstance(value, (list, tuple)):
            self._file.set_item(key.item_key, value)
        else:
            call("zelmp4_set_text", item_key, arg.text(value, what))

    def __delitem__(self, name):
        # A removal of an item the file does not hold is queued all the same
        # (it may have been set since the last save), so it never raises.
        # Every item the key stands for goes: a genre is a name or a number.
        key = find_key(name)
        for code in key.item_codes or (key.item_key,):
            self._file._handle.call("zelmp4_remove", arg.text(code, "key"))

    def __iter__(self):
        names = []
        for item in self._file.items:
            try:
                name = find_key(item.key).name
            except MissingKeyError:
                continue  # an item no key names: File.items shows it
            if name not in names and self._readable(name):
                names.append(name)
        return iter(names)

    def _readable(self, name):
        """False for an item stored in another form than its key's (a text
        `tmpo`, a one-byte `trkn`): reading it by name raises, so the mapping
        does not list it and dict(f.tags) works on any file; File.items shows
        it as stored."""
        try:
            self[name]
        except InvalidArgumentError:
            return False
        return True

    def __len__(self):
        return sum(1 for _ in self)

    def __repr__(self):
        return f"<zelmp4 tags {dict(self.items())!r}>"


def _pair(value, what):
    """(number, total) or a bare number (no total); each 0 to 65535, 0 for not given."""
    if isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise WrongTypeError(st.INVALID, detail=f"{what} must be (number, total), not {len(value)} values")
        number, total = value
    else:
        number, total = value, 0
    return (
        arg.integer(number, f"{what}'s number", 0, _PAIR_MAXIMUM),
        arg.integer(total, f"{what}'s total", 0, _PAIR_MAXIMUM),
    )
