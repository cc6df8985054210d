"""The package as installed: by cmake --install under a prefix, and inside the Debian package,
each in Debian's folder for the system Python, importable there with Pillow's plugin."""

import os
import sys
from pathlib import Path

import pytest

from conftest import SAMPLES, run

pytestmark = pytest.mark.installed

SITE = Path("lib/python3/dist-packages")

USE = r"""
import sys
import pixmoor, pixmoor.pil
from PIL import Image
assert pixmoor.__file__.startswith(sys.argv[1]), pixmoor.__file__
with Image.open(sys.argv[2]) as image:
    image.seek(image.n_frames - 1)
    print(pixmoor.open(sys.argv[2]).kind, image.n_frames, image.size)
"""


def use_from(site):
    """Imports the package from site alone in a fresh interpreter and reads a sample."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    done = run([sys.executable, "-c", USE, site, SAMPLES / "walker.v56"], env=env)
    assert done.returncode == 0, done.stderr.decode()
    # Every frame is the canvas that holds all eight cells placed by their shifts.
    assert done.stdout.decode().split() == ["view", "8", "(26,", "48)"]


def test_cmake_install_puts_the_package_in_the_system_pythons_folder(tmp_path):
    prefix = tmp_path / "prefix"
    done = run(
        [
            os.environ["PIXMOOR_CMAKE"],
            "--install",
            os.environ["PIXMOOR_BUILD_DIR"],
            "--prefix",
            prefix,
        ],
        timeout=300,
    )
    assert done.returncode == 0, done.stderr.decode()
    use_from(prefix / SITE / "")


def test_the_debian_package_holds_the_package_and_needs_this_python(tmp_path):
    debs = sorted(Path(os.environ["PIXMOOR_DEB_DIR"]).glob("pixmoor_*.deb"))
    assert len(debs) == 1, "the packaging tests build one package first"
    root = tmp_path / "root"
    assert run(["dpkg-deb", "-x", debs[0], root]).returncode == 0
    use_from(root / "usr" / SITE / "")
    depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout.decode()
    minor = f"{sys.version_info.major}.{sys.version_info.minor}"
    assert f"python3 (>= {minor}~)" in depends
