"""Builds the extension pixmoor._pixmoor for pip and python3 -m build (pyproject.toml holds the
rest). It is compiled from the same sources as the CMake build: the lists of the core's
libraries are read from their CMakeLists.txt, and the version from the project's. It needs a
C++20 compiler, pybind11's headers (Debian: pybind11-dev), nlohmann-json3-dev, libspng-dev and
libgif-dev."""

import re
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
VERSION = re.search(r"project\(pixmoor VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(
    1
)


def library_sources(folder, target):
    """The sources of a static library, as its CMakeLists.txt lists them."""
    text = (ROOT / folder / "CMakeLists.txt").read_text()
    names = re.search(rf"add_library\({target} STATIC\s+([^)]*)\)", text).group(1).split()
    return [f"{folder}/{name}" for name in names]


class BuildWithVersionHeader(build_ext):
    """Writes the version header that the CMake build makes from cmake/Version.h.in."""

    def build_extensions(self):
        generated = Path(self.build_temp) / "generated"
        generated.mkdir(parents=True, exist_ok=True)
        template = (ROOT / "cmake" / "Version.h.in").read_text()
        (generated / "Version.h").write_text(template.replace("@PROJECT_VERSION@", VERSION))
        for extension in self.extensions:
            extension.include_dirs.append(str(generated))
        super().build_extensions()


extension = Extension(
    "pixmoor._pixmoor",
    sources=[
        "python/PixmoorModule.cpp",
        "python/PixelCache.cpp",
        *library_sources("rtl", "pixmoor_rtl"),
        *library_sources("resources", "pixmoor_resources"),
        *library_sources("exporting", "pixmoor_exporting"),
        *library_sources("importing", "pixmoor_importing"),
    ],
    include_dirs=["."],
    libraries=["spng", "gif"],
    extra_compile_args=["-std=c++20", "-fvisibility=hidden", "-O2"],
    language="c++",
)

setup(
    version=VERSION,
    ext_modules=[extension],
    cmdclass={"build_ext": BuildWithVersionHeader},
    options={
        "build": {"build_base": "build/setuptools"},
        "egg_info": {"egg_base": "build/setuptools"},
    },
)
