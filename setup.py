"""Builds the series library with CMake and bundles it in the kelvara package.

Everything the build writes goes to one folder outside the source tree,
kept from one build of this tree to the next (the CMake build is reused):
kelvara-python-<hash of the tree's path> in the system's temporary folder.
"""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel

ROOT = os.path.dirname(os.path.abspath(__file__))
LIBRARY = "libkelvara_series.so"
BUILD_BASE = os.path.join(tempfile.gettempdir(), "kelvara-python-"
                          + hashlib.sha256(ROOT.encode()).hexdigest()[:12])


def header_version():
    """MAJOR.MINOR.PATCH from include/kelvara.h, where the version is set alone."""
    with open(os.path.join(ROOT, "include", "kelvara.h"), encoding="utf-8") as header:
        text = header.read()
    numbers = [re.search(rf"#define KELVARA_VERSION_{part} (\d+)", text).group(1)
               for part in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(numbers)


class BuildWithLibrary(build_py):
    """Runs the CMake build of the series library, then copies it into the package."""

    def run(self):
        package = os.path.join(self.build_lib, "kelvara")
        shutil.rmtree(package, ignore_errors=True)  # no file of an earlier build stays
        super().run()
        # KELVARA_CMAKE_BUILD_DIR names a configured Release build of this
        # tree to build the library in (the test run passes its own, which
        # has built it already); without it, a build of the library alone
        # under the build's temporary folder.
        build = os.environ.get("KELVARA_CMAKE_BUILD_DIR")
        if not build:
            build = os.path.join(self.get_finalized_command("build").build_temp, "cmake")
            subprocess.check_call([
                "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                "-DKELVARA_BUILD_TESTS=OFF", "-DKELVARA_BUILD_BENCHMARKS=OFF",
                "-DKELVARA_BUILD_EXAMPLES=OFF"], stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", build, "--target", "kelvara_series",
                               "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")],
                              stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(build, "series", LIBRARY), os.path.join(package, LIBRARY))
        with open(os.path.join(package, "_version.py"), "w", encoding="utf-8") as version:
            version.write(f'__version__ = "{header_version()}"\n')


class NativeDistribution(Distribution):
    """The package carries a native library: it installs as platform-specific."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for any Python 3 on this platform (py3-none-linux_x86_64): the
    library is loaded with ctypes, nothing is built against the interpreter."""

    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


setup(version=header_version(), distclass=NativeDistribution,
      cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
      options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE},
               "bdist_wheel": {"bdist_dir": os.path.join(BUILD_BASE, "wheel")}})
