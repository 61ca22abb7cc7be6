"""Builds the series library with CMake and bundles it in the kelvara package."""

import os
import re
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

ROOT = os.path.dirname(os.path.abspath(__file__))
LIBRARY = "libkelvara_series.so"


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
        super().run()
        # KELVARA_CMAKE_BUILD_DIR names a configured Release build of this
        # tree to build the library in (the test run passes its own, which
        # has built it already); without it, a build of the library alone.
        build = os.environ.get("KELVARA_CMAKE_BUILD_DIR")
        if not build:
            build = os.path.join(ROOT, "build", "python")
            subprocess.check_call([
                "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                "-DKELVARA_BUILD_TESTS=OFF", "-DKELVARA_BUILD_BENCHMARKS=OFF",
                "-DKELVARA_BUILD_EXAMPLES=OFF"], stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", build, "--target", "kelvara_series",
                               "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")],
                              stdout=subprocess.DEVNULL)
        package = os.path.join(self.build_lib, "kelvara")
        shutil.copyfile(os.path.join(build, "series", LIBRARY), os.path.join(package, LIBRARY))
        with open(os.path.join(package, "_version.py"), "w", encoding="utf-8") as version:
            version.write(f'__version__ = "{header_version()}"\n')


class NativeDistribution(Distribution):
    """The package carries a native library: its wheel is for this platform."""

    def has_ext_modules(self):
        return True


setup(version=header_version(), cmdclass={"build_py": BuildWithLibrary},
      distclass=NativeDistribution)
