"""The README's example runs as it stands, and what it writes is what
ffprobe and mutagen read."""

import contextlib
import io
import os
import re
import shutil

from conftest import DATA, PACKAGE_DIR
from readers import ffprobe_chapters, mutagen_chapters, mutagen_tags


def readme_example():
    text = (PACKAGE_DIR / "README.md").read_text(encoding="utf-8")
    return re.search(r"```python\n(.*?)```", text, re.DOTALL).group(1)


def test_readme_example_writes_what_peers_read(tmp_path, long_song, monkeypatch):
    shutil.copyfile(long_song, tmp_path / "song.m4a")
    shutil.copyfile(DATA / "cover.jpg", tmp_path / "front.jpg")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(readme_example(), "README.md", "exec"), {})

    assert printed.getvalue() == "Hello [(0, 'Intro', 90500), (90500, 'Verse', 9500)]\n"
    tags = mutagen_tags("song.m4a")
    assert tags["\u00a9nam"] == ["Hello"] and tags["\u00a9ART"] == ["Someone"]
    assert bytes(tags["covr"][0]) == (DATA / "cover.jpg").read_bytes()
    # The QuickTime chapter track (what ffprobe reads) and the Nero list (mutagen's).
    assert ffprobe_chapters("song.m4a") == [(0, 90500, "Intro"), (90500, 100000, "Verse")]
    assert mutagen_chapters("song.m4a") == [(0, "Intro"), (90500, "Verse")]
