"""What the Python tests share: the exporter to compare with, the files our encoder writes, and
small builders of broken files whose bytes the tests show."""

import os
import struct
import subprocess
from pathlib import Path

import pytest

EXPORT = os.environ["PIXMOOR_EXPORT"]
SAMPLES = Path(os.environ["PIXMOOR_SAMPLES"])


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "installed: reads the package where cmake --install and the Debian package put it",
    )
    config.addinivalue_line(
        "markers", "pip: builds and installs the package with pip and python3 -m build"
    )


def run(command, timeout=120, **kwargs):
    """Runs a command and returns it finished; the limit names what did not end in time."""
    try:
        return subprocess.run(
            [str(c) for c in command], capture_output=True, timeout=timeout, **kwargs
        )
    except subprocess.TimeoutExpired:
        pytest.fail(f"{command[0]} did not finish within {timeout} s")


def export(*args):
    """Runs pixmoor-export, which must succeed, and returns its stdout."""
    done = run([EXPORT, *args])
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def export_error(*args):
    """Runs pixmoor-export, which must fail, and returns its one stderr line."""
    done = run([EXPORT, *args])
    assert done.returncode == 1, f"pixmoor-export {args} did not fail: {done.stdout[:200]!r}"
    return done.stderr.decode()


@pytest.fixture(scope="session")
def fixtures(tmp_path_factory):
    """The views, pictures and palette files that pixmoor-python-fixtures writes."""
    folder = tmp_path_factory.mktemp("fixtures")
    done = run([os.environ["PIXMOOR_FIXTURES"], folder])
    assert done.returncode == 0, done.stderr.decode()
    return folder


@pytest.fixture(scope="session")
def import_fixtures(tmp_path_factory):
    """The views and pictures the importer's tests edit: raw, run-length with and without a
    row table, a picture and a standalone view."""
    folder = tmp_path_factory.mktemp("import-fixtures")
    done = run([os.environ["PIXMOOR_IMPORT_FIXTURES"], folder])
    assert done.returncode == 0, done.stderr.decode()
    return folder


def view_bytes(width, height, compression=0, loops=1, cells=1, cell_record_size=36, pixels=b""):
    """A view whose loops all share one cell table and whose cells all share one record (a cell
    record size of 0 puts every cell on the same bytes), the cell's raw pixels after it."""
    loop_table = 18
    cell_table = loop_table + 16 * loops
    header = struct.pack(
        "<HB5xIBBHH", loop_table - 2, loops, 0, 16, cell_record_size, width, height
    )
    loop = struct.pack("<BBB9xI", 0, 0, cells, cell_table)
    cell = struct.pack("<HHHHBB14xIII", width, height, 0, 0, 0, compression, cell_table + 36, 0, 0)
    return header + loop * loops + cell + pixels
