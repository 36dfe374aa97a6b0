"""Prints an MP4 file's items and Nero chapters as mutagen reads them, as JSON.

Usage: mutagen_dump.py FILE. Exit 0 with the dump, or exit 1 with {"error": ...}
when mutagen rejects the file.
"""
import hashlib
import json
import sys

from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm

COVER_FORMATS = {MP4Cover.FORMAT_JPEG: "jpeg", MP4Cover.FORMAT_PNG: "png"}


def value_of(value):
    if isinstance(value, MP4Cover):
        return {
            "format": COVER_FORMATS.get(value.imageformat, str(value.imageformat)),
            "size": len(value),
            "sha256": hashlib.sha256(bytes(value)).hexdigest(),
        }
    if isinstance(value, MP4FreeForm):
        try:
            return bytes(value).decode("utf-8")
        except UnicodeDecodeError:
            return {"hex": bytes(value).hex()}
    if isinstance(value, tuple):
        return list(value)
    if isinstance(value, bytes):
        return {"hex": value.hex()}
    return value


def main(path):
    try:
        mp4 = MP4(path)
    except Exception as error:  # mutagen raises several types for a bad file
        print(json.dumps({"error": "%s: %s" % (type(error).__name__, error)}))
        return 1
    tags = {}
    for key, values in (mp4.tags or {}).items():
        if not isinstance(values, list):
            values = [values]
        tags[key] = [value_of(v) for v in values]
    chapters = None
    if mp4.chapters is not None:
        chapters = [{"title": c.title, "start_ms": int(round(c.start * 1000))} for c in mp4.chapters]
    print(json.dumps({"tags": tags, "chapters": chapters, "length": mp4.info.length}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
