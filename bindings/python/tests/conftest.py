"""Fixtures of the binding's tests: copies of the project's sample media and
a song long enough for the README's chapters. The package is imported from this source tree; the
library is the one ZELMP4_LIBRARY names (scripts/run-tests.sh points it
into the build tree)."""

import pathlib
import shutil
import subprocess
import sys

import pytest

PACKAGE_DIR = pathlib.Path(__file__).resolve().parents[1]
ROOT = PACKAGE_DIR.parents[1]
DATA = ROOT / "tests" / "data"
sys.path.insert(0, str(PACKAGE_DIR))


@pytest.fixture
def sample(tmp_path):
    """sample("tagged_cover.m4a") -> a copy in the test's own folder."""

    def copy(name, target=None):
        destination = tmp_path / (target or name)
        shutil.copyfile(DATA / name, destination)
        return destination

    return copy


@pytest.fixture(scope="session")
def long_song(tmp_path_factory):
    """100 s of AAC at 8 kHz (about 100 kB), made once per run."""
    path = tmp_path_factory.mktemp("long") / "long.m4a"
    subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=100", "-ac", "1", "-ar", "8000",
         "-c:a", "aac", "-b:a", "8k", str(path)],
        check=True,
    )
    return path
