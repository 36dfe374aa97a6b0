"""One open zelmp4_file: its calls, its lock and its closing.

A handle may be used from one thread at a time, so every call takes the
handle's lock; different handles run at once, since ctypes lets go of the
interpreter lock while the library works.
"""

import ctypes
import threading

from . import _status as st
from . import _structs as s
from ._library import lib
from .errors import ClosedError, InvalidArgumentError, error_for


class Handle:
    def __init__(self, path_bytes, mode, lock_wait_ms):
        self._lock = threading.RLock()
        self._saving = False
        options = s.sized(s.OpenOptions)
        options.lock_wait_ms = lock_wait_ms
        handle = ctypes.c_void_p()
        status = lib.zelmp4_open(path_bytes, mode, ctypes.byref(options), ctypes.byref(handle))
        if status != st.OK:
            error = self._failure_error(handle, status)
            lib.zelmp4_free(handle)
            raise error
        self._handle = handle

    @staticmethod
    def _failure_error(handle, status, lookup_class=None):
        failure = s.sized(s.Failure)
        if not (handle and lib.zelmp4_last_failure(handle, ctypes.byref(failure)) == st.OK and failure.status == status):
            failure = s.Failure()
        error = error_for(status, errno=failure.system_error, fallback=failure.fallback, lookup_class=lookup_class)
        error.busy_with = failure.busy_with
        return error

    @property
    def closed(self):
        return self._handle is None

    def call(self, name, *arguments, lookup_class=None, allowed=(st.OK,)):
        """Calls lib.NAME(handle, *arguments); a status not in ``allowed``
        raises. Returns the status."""
        with self._lock:
            if self._handle is None:
                raise ClosedError(st.CLOSED)
            if self._saving:
                # Only the progress callback of this handle's own save can get here.
                raise InvalidArgumentError(st.MISUSE, detail="the file is being saved")
            status = getattr(lib, name)(self._handle, *arguments)
            if status not in allowed:
                raise self._failure_error(self._handle, status, lookup_class)
            return status

    def save(self, options):
        with self._lock:
            if self._handle is None:
                raise ClosedError(st.CLOSED)
            if self._saving:
                raise InvalidArgumentError(st.MISUSE, detail="the file is being saved")
            self._saving = True
            try:
                status = lib.zelmp4_save(self._handle, ctypes.byref(options))
            finally:
                self._saving = False
            if status not in (st.OK, st.SAVED_UNTIDY):
                raise self._failure_error(self._handle, status)
            return status

    def close(self):
        with self._lock:
            if self._saving:
                raise InvalidArgumentError(st.MISUSE, detail="the file is being saved")
            handle, self._handle = self._handle, None
            if handle is not None:
                lib.zelmp4_free(handle)

    def __del__(self):
        # A file never closed lets go of its lock when it is collected.
        handle = getattr(self, "_handle", None)
        if handle is not None and lib is not None:
            lib.zelmp4_free(handle)
