"""The package built and installed the Python way, without network: pip installs the source
into a fresh virtual environment (Debian's setuptools, --no-build-isolation), where the module
then reads as the exporter does; python3 -m build makes a source archive and a wheel, which
installs into a bare virtual environment. Both work on a copy of the sources in a temporary
folder."""

import os
import shutil
import sys
from pathlib import Path

import pytest

from conftest import EXPORT, run

pytestmark = pytest.mark.pip

ROOT = Path(__file__).resolve().parents[2]
SOURCES = [
    "CMakeLists.txt",
    "LICENSE",
    "README.md",
    "MANIFEST.in",
    "pyproject.toml",
    "setup.py",
    "cmake",
    "python",
    "rtl",
    "resources",
    "exporting",
    "importing",
]
TESTS = Path(__file__).resolve().parent


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    """A copy of what the Python package is built from."""
    folder = tmp_path_factory.mktemp("source")
    for name in SOURCES:
        (shutil.copytree if (ROOT / name).is_dir() else shutil.copy)(ROOT / name, folder / name)
    return folder


def without_build_tree(env):
    """The environment without the build folder's copy of the package on the path."""
    return {k: v for k, v in env.items() if k != "PYTHONPATH"}


def venv(folder, *options):
    done = run([sys.executable, "-m", "venv", *options, folder], timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    return folder / "bin" / "python"


def test_pip_installs_the_source_and_the_module_reads_as_the_exporter(source, tmp_path):
    python = venv(tmp_path / "venv", "--system-site-packages")
    env = without_build_tree(os.environ)
    done = run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
        timeout=900,
        env=env,
    )
    assert done.returncode == 0, done.stdout.decode()[-3000:] + done.stderr.decode()[-3000:]
    # The comparisons with the exporter, on the installed package.
    done = run(
        [
            python,
            "-m",
            "pytest",
            "-p",
            "no:cacheprovider",
            "-q",
            TESTS / "test_against_exporter.py",
            TESTS / "test_pil.py",
        ],
        timeout=600,
        env=env,
        cwd=TESTS,
    )
    assert done.returncode == 0, done.stdout.decode()[-3000:]
    done = run([python, "-c", "import pixmoor; print(pixmoor.__file__)"], env=env)
    assert done.stdout.decode().startswith(str(tmp_path / "venv")), done.stdout


WHEEL_USE = r"""
import pixmoor, sys
assert pixmoor.__file__.startswith(sys.prefix), pixmoor.__file__
resource = pixmoor.open(sys.argv[1])
print(pixmoor.__version__, resource.kind, len(resource.cells()))
"""


def test_build_makes_a_wheel_that_installs_into_a_bare_environment(source, tmp_path):
    env = without_build_tree(os.environ)
    done = run(
        [sys.executable, "-m", "build", "--no-isolation", "--outdir", tmp_path / "dist", source],
        timeout=900,
        env=env,
    )
    assert done.returncode == 0, done.stdout.decode()[-3000:] + done.stderr.decode()[-3000:]
    wheels = sorted((tmp_path / "dist").glob("pixmoor-*.whl"))
    assert len(wheels) == 1 and sorted((tmp_path / "dist").glob("pixmoor-*.tar.gz"))
    python = venv(tmp_path / "bare")
    done = run([python, "-m", "pip", "install", "--no-index", wheels[0]], timeout=300, env=env)
    assert done.returncode == 0, done.stderr.decode()
    done = run([python, "-c", WHEEL_USE, ROOT / "samples" / "walker.v56"], env=env)
    assert done.returncode == 0, done.stderr.decode()
    version = run([EXPORT, "--version"]).stdout.decode().split()[-1]
    assert done.stdout.decode().split() == [version, "view", "8"]
