"""The package's version, which is the version of the libzelmp4 header it
is written against: read from include/zelmp4/zelmp4.h, the one place it is
kept. An installed package carries the number setup.py wrote into
_installed_version.py; a source tree reads the header itself."""

import os
import re

_HEADER_LINE = re.compile(r'^#define ZELMP4_LIB_VERSION_TEXT "(\d+)\.(\d+)\.(\d+)"$', re.MULTILINE)


def header_version(header_path):
    """The (major, minor, patch) the header gives."""
    with open(header_path, encoding="utf-8") as header:
        match = _HEADER_LINE.search(header.read())
    if not match:
        raise RuntimeError(f"{header_path} gives no ZELMP4_LIB_VERSION_TEXT")
    return tuple(int(part) for part in match.groups())


def package_version():
    try:
        from ._installed_version import VERSION
    except ImportError:
        here = os.path.dirname(os.path.abspath(__file__))
        return header_version(os.path.join(here, "..", "..", "..", "include", "zelmp4", "zelmp4.h"))
    return VERSION
