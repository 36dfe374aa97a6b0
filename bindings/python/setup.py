"""Installs the zelmp4 package: pip install ./bindings/python (pure Python,
no compiler; libzelmp4 itself comes from the system, a build tree named by
ZELMP4_LIBRARY, or a copy put beside the package)."""

import os
import runpy

from setuptools import setup
from setuptools.command.build_py import build_py

here = os.path.dirname(os.path.abspath(__file__))
header = os.path.join(here, "..", "..", "include", "zelmp4", "zelmp4.h")
version = runpy.run_path(os.path.join(here, "zelmp4", "_version.py"))["header_version"](header)


class BuildWithVersion(build_py):
    """Writes the header's version into the package, which has no header beside it once installed."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "zelmp4", "_installed_version.py")
        with open(target, "w", encoding="utf-8") as out:
            out.write(f"VERSION = {version!r}\n")


setup(
    name="zelmp4",
    version="%d.%d.%d" % version,
    description="Read and edit the tags, covers and chapters of MP4 and M4A files through libzelmp4",
    long_description=open(os.path.join(here, "README.md"), encoding="utf-8").read(),
    long_description_content_type="text/markdown",
    license="MIT",
    packages=["zelmp4"],
    python_requires=">=3.7",
    cmdclass={"build_py": BuildWithVersion},
    classifiers=[
        "Programming Language :: Python :: 3",
        "Topic :: Multimedia :: Sound/Audio",
    ],
)
