"""Whatever a file claims, touching every cell keeps memory within the limits of the exporter:
one cell up to max_pixels, and at most max_pixels of decoded cells kept. Measured as the peak
resident size of a child process, which an address-space limit keeps from taking the machine
down if the bound breaks."""

import os
import sys

import pytest

from conftest import run, view_bytes

MiB = 1024 * 1024

CHILD = r"""
import resource, sys
import pixmoor, pixmoor.pil
from PIL import Image, ImageSequence

def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

path, how, max_pixels = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (mapped + 1024 ** 3, mapped + 1024 ** 3))
before = peak()
refused = 0
if how == "module":
    for cell in pixmoor.open(path, max_pixels=max_pixels).cells():
        try:
            len(cell.pixels)
        except pixmoor.DataError:
            refused += 1
else:
    with Image.open(path) as image:
        for frame in ImageSequence.Iterator(image):
            frame.load()
print(peak() - before, refused)
"""

# (name, bytes, how the cells are touched, max_pixels, cells refused). The bound on the growth
# is max_pixels (the decoded cells kept) and room for the cell at hand, its copies and Pillow's.
CASES = [
    # 16 x 16 cells of 1024 x 1024 sharing one record: 256 MiB if every cell were kept
    (
        "shared-cells",
        view_bytes(1024, 1024, loops=16, cells=16, cell_record_size=0),
        "module",
        4 * MiB,
        0,
    ),
    # the same through Pillow, with the default limit of 64 MiB
    (
        "shared-frames",
        view_bytes(2048, 2048, loops=12, cells=12, cell_record_size=0),
        "pil",
        64 * MiB,
        0,
    ),
    # 255 x 255 cells of 65535 x 65535: each refused before anything is allocated for it
    (
        "huge-cells",
        view_bytes(65535, 65535, loops=255, cells=255, cell_record_size=0),
        "module",
        64 * MiB,
        255 * 255,
    ),
]
SLACK = 24 * MiB


@pytest.mark.parametrize(
    "name, data, how, max_pixels, refused", CASES, ids=[case[0] for case in CASES]
)
def test_touching_every_cell_stays_bounded(tmp_path, name, data, how, max_pixels, refused):
    path = tmp_path / f"{name}.v56"
    path.write_bytes(data)
    done = run(
        [sys.executable, "-c", CHILD, path, how, max_pixels], timeout=240, env=dict(os.environ)
    )
    assert done.returncode == 0, done.stderr.decode()
    growth, refused_cells = map(int, done.stdout.split())
    assert refused_cells == refused
    kept = 0 if refused else max_pixels
    assert growth < kept + SLACK, f"peak grew by {growth / MiB:.1f} MiB"


KEPT_CHILD = r"""
import resource, sys
import pixmoor

def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

cells = pixmoor.open(sys.argv[1]).cells()
before = peak()
for cell in cells:
    len(cell.pixels)
print(len(cells), peak() - before)
"""


def test_tiny_cells_kept_are_few(tmp_path):
    # 255 loops of 255 cells of one pixel: far below the pixels kept, so only the number of cells
    # kept bounds what their objects cost (2.2 MiB when all of them were kept)
    path = tmp_path / "tiny.v56"
    path.write_bytes(view_bytes(1, 1, loops=255, cells=255, cell_record_size=0, pixels=b"\x05"))
    done = run([sys.executable, "-c", KEPT_CHILD, path], timeout=240, env=dict(os.environ))
    assert done.returncode == 0, done.stderr.decode()
    cells, growth = map(int, done.stdout.split())
    assert cells == 255 * 255
    assert growth < MiB, f"peak grew by {growth / MiB:.1f} MiB"
