"""pip installs the package offline with Debian's setuptools, and the
installed package finds libzelmp4 where its README says, in that order."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import PACKAGE_DIR, ROOT

HEADER = ROOT / "include" / "zelmp4" / "zelmp4.h"
PROBE = "import zelmp4; print(zelmp4.__version__, zelmp4._lib._name, zelmp4.__file__)"


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The package as `pip install --target` puts it, from a copy of the
    tree (so that the build leaves nothing in the source)."""
    work = tmp_path_factory.mktemp("install")
    source = work / "src"
    shutil.copytree(PACKAGE_DIR, source / "bindings" / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__", "tests"))
    (source / "include" / "zelmp4").mkdir(parents=True)
    shutil.copyfile(HEADER, source / "include" / "zelmp4" / "zelmp4.h")
    subprocess.run(
        [sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", "--no-warn-script-location",
         "--target", str(work / "site"), str(source / "bindings" / "python")],
        check=True, env={**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1"},
    )
    return work / "site"


def probe(site, **environment):
    env = {key: value for key, value in os.environ.items() if key != "ZELMP4_LIBRARY"}
    env.update(PYTHONPATH=str(site), **environment)
    return subprocess.run([sys.executable, "-c", PROBE], env=env, cwd=site, capture_output=True, text=True)


def test_installed_package_has_the_headers_version_and_uses_the_library_named(installed):
    library = os.environ["ZELMP4_LIBRARY"]
    result = probe(installed, ZELMP4_LIBRARY=library)
    assert result.returncode == 0, result.stderr
    version, loaded, module = result.stdout.split()
    assert version == re.search(r'#define ZELMP4_LIB_VERSION_TEXT "(.*)"', HEADER.read_text()).group(1)
    assert loaded == library and module.startswith(str(installed))


def test_a_library_beside_the_package_comes_next_and_a_bad_path_is_not_passed_over(installed):
    beside = installed / "zelmp4" / "libzelmp4.so.1"
    shutil.copyfile(os.environ["ZELMP4_LIBRARY"], beside)
    try:
        result = probe(installed)
        assert result.returncode == 0, result.stderr
        assert result.stdout.split()[1] == str(beside)
        result = probe(installed, ZELMP4_LIBRARY=str(installed / "nowhere.so"))
        assert result.returncode != 0 and "ImportError" in result.stderr and "nowhere.so" in result.stderr
    finally:
        beside.unlink()


def test_the_library_must_have_the_packages_major_version_and_at_least_its_minor(monkeypatch):
    import zelmp4

    major, minor, patch = zelmp4.VERSION
    cases = [(major, minor, 0, True), (major, minor + 3, 7, True), (major, minor - 1, 99, minor == 0),
             (major + 1, 0, 0, False), (major - 1, 99, 99, False)]
    for loaded_major, loaded_minor, loaded_patch, accepted in cases:
        number = loaded_major * 10000 + max(loaded_minor, 0) * 100 + loaded_patch
        monkeypatch.setattr(zelmp4._lib, "zelmp4_version", lambda: number)
        if accepted:
            zelmp4._check_library_version()
        else:
            with pytest.raises(ImportError, match=f"needs libzelmp4 {major}.{minor} "):
                zelmp4._check_library_version()
