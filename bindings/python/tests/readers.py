"""What readers nobody here wrote (ffprobe, mutagen) find in a file."""

import hashlib
import json
import pathlib
import subprocess


def digest(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def ffprobe_chapters(path):
    """[(start_ms, end_ms, title)] as ffprobe reads them."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_chapters", "-of", "json", str(path)], check=True, capture_output=True
    ).stdout
    return [
        (round(float(c["start_time"]) * 1000), round(float(c["end_time"]) * 1000), c.get("tags", {}).get("title"))
        for c in json.loads(out)["chapters"]
    ]


def mutagen_tags(path):
    from mutagen.mp4 import MP4

    return MP4(str(path)).tags or {}


def mutagen_chapters(path):
    """[(start_ms, title)] of the Nero list, the only chapters mutagen reads."""
    from mutagen.mp4 import MP4

    return [(round(c.start * 1000), c.title) for c in MP4(str(path)).chapters or []]
