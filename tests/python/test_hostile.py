"""Hostile files, names, bytes and streams meet the limits of the programs in every API, before
memory is taken: each case runs in a child process under an address-space limit and a time
limit, and reports what it raised and how much its peak resident size grew."""

import json
import os
import pathlib
import struct
import sys

import pytest

import pixmoor
from conftest import SAMPLES, run, view_bytes

MiB = 1024 * 1024

CHILD = r"""
import io, json, mmap, os, pathlib, resource, sys
import pixmoor, pixmoor.pil
from PIL import Image, ImageSequence

def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

folder, setup, action = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
scope = {"folder": folder, "io": io, "mmap": mmap, "os": os, "pathlib": pathlib,
         "pixmoor": pixmoor, "Image": Image, "ImageSequence": ImageSequence}
exec(setup, scope)
with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (mapped + 1024 ** 3, mapped + 1024 ** 3))
before = peak()
try:
    exec(action, scope)
    outcome = "done"
except Exception as error:
    outcome = f"{type(error).__name__}: {error}"
print(json.dumps([outcome, peak() - before]))
"""


def two_cell_view(first, second):
    """A view of one loop of two raw cells of the sizes given, the first one's pixels present."""
    cell_table = 18 + 16
    pixels_at = cell_table + 2 * 36
    header = struct.pack("<HB5xIBBHH", 16, 1, 0, 16, 36, 0, 0)
    loop = struct.pack("<BBB9xI", 0, 0, 2, cell_table)
    cells = b"".join(
        struct.pack("<HHHHBB14xIII", w, h, 0, 0, 0, 0, pixels_at, 0, 0) for w, h in (first, second)
    )
    return header + loop + cells + bytes(first[0] * first[1])


SECOND_HUGE = two_cell_view((4, 3), (65535, 65535))
# 255 loops of 255 cells of 8192 x 8192 in 70 bytes: every record the same bytes.
MANY_LARGE = view_bytes(8192, 8192, loops=255, cells=255, cell_record_size=0)
BIG_FILE = (
    "big = open(folder / 'big', 'wb'); big.truncate(1024 ** 3); big.close()\n"
    "data = mmap.mmap(os.open(folder / 'big', os.O_RDONLY), 0, prot=mmap.PROT_READ)"
)
LIMIT = 128 * MiB
TOO_LARGE = f"File too large: {{}} bytes, more than the limit of {LIMIT}"

# (name, files to write, setup, action, outcome, largest growth of the peak resident size)
CASES = [
    # A cell is refused before Pillow makes its frame, and before the module makes its bytes.
    (
        "second-cell-huge-pil",
        {"huge.v56": SECOND_HUGE},
        "Image.MAX_IMAGE_PIXELS = None",
        "image = Image.open(folder / 'huge.v56'); image.seek(1); image.load()",
        "DataError: Cell too large to show (65535 × 65535)",
        16 * MiB,
    ),
    (
        "second-cell-huge-to-pil",
        {"huge.v56": SECOND_HUGE},
        "",
        "pixmoor.open(folder / 'huge.v56').loops[0][1].to_pil()",
        "DataError: Cell too large to show (65535 × 65535)",
        16 * MiB,
    ),
    (
        "second-cell-huge-to-numpy",
        {"huge.v56": SECOND_HUGE},
        "",
        "pixmoor.open(folder / 'huge.v56').loops[0][1].to_numpy()",
        "DataError: Cell too large to show (65535 × 65535)",
        16 * MiB,
    ),
    # Cells at the ends of the shifts' range would put the frames on a canvas of 1 G pixels.
    (
        "canvas-too-large-pil",
        {},
        "Image.MAX_IMAGE_PIXELS = None",
        "Image.open(pathlib.Path(os.environ['FIXTURES']) / 'cells.v56').load()",
        "DataError: Frame too large to show (32778 × 32774)",
        16 * MiB,
    ),
    # Iterating the frames of a file claiming 65,025 cells of 8192 x 8192 stops at the limit.
    (
        "many-large-frames-pil",
        {"many.v56": MANY_LARGE},
        "",
        "[frame.load() for frame in ImageSequence.Iterator(Image.open(folder / 'many.v56'))]",
        "DataError: Frames too large to read together (1140850688 pixels, more than the limit of "
        "1073741824)",
        4 * 64 * MiB + 24 * MiB,
    ),
    # The exporter's writers count the cells they hold together from the records first.
    (
        "many-large-gif",
        {"many.v56": MANY_LARGE},
        "",
        "pixmoor.open(folder / 'many.v56').export_gif(scale=2)",
        f"DataError: Cells too large to hold together ({255 * 8192 * 8192} pixels)",
        16 * MiB,
    ),
    (
        "many-large-sheet",
        {"many.v56": MANY_LARGE},
        "",
        "pixmoor.open(folder / 'many.v56').export_sheet()",
        f"DataError: Cells too large to hold together ({255 * 255 * 8192 * 8192} pixels)",
        16 * MiB,
    ),
    (
        "second-cell-huge-png",
        {"huge.v56": SECOND_HUGE},
        "",
        "pixmoor.open(folder / 'huge.v56').export_cell(0, 1)",
        "DataError: Cell too large to show (65535 × 65535)",
        16 * MiB,
    ),
    # Cells that a deletion moves up are held together: what their records claim is checked
    # before any of them is decoded. Adding a cell after one claiming 4 G pixels copies its
    # record and writes the new pixels only.
    (
        "second-cell-huge-del",
        {"huge.v56": SECOND_HUGE},
        "",
        "del pixmoor.open(folder / 'huge.v56').loops[0][0]",
        "DataError: Cells too large to hold together (4294836225 pixels)",
        16 * MiB,
    ),
    (
        "second-cell-huge-append",
        {"huge.v56": SECOND_HUGE},
        "import numpy",
        "r = pixmoor.open(folder / 'huge.v56'); r.loops[0].append(numpy.zeros((2, 2), 'uint8'))\n"
        "assert pixmoor.open_bytes(r.to_bytes(), 'view').loops[0][2].pixels == bytes(4)\n"
        "del r.loops[0][-1]\n"
        "assert r.to_bytes() == (folder / 'huge.v56').read_bytes()",
        "done",
        16 * MiB,
    ),
    # Every cell on one record: deleting moves nothing, and the 255 loops of the one cell table
    # lose the cell together; a loop of 255 cells takes no more.
    (
        "many-large-del",
        {"many.v56": MANY_LARGE},
        "",
        "r = pixmoor.open(folder / 'many.v56'); del r.loops[3][100]\n"
        "assert {len(loop) for loop in r.loops} == {254}",
        "done",
        16 * MiB,
    ),
    (
        "many-large-append",
        {"many.v56": MANY_LARGE},
        "",
        "pixmoor.open(folder / 'many.v56').loops[0].append(Image.new('RGBA', (1, 1)))",
        "DataError: A loop holds at most 255 cells",
        16 * MiB,
    ),
    # Names get the regular-file check, through Pillow as through the module.
    (
        "device-by-name-pil",
        {},
        "os.symlink('/dev/zero', folder / 'zero.v56')",
        "Image.open(str(folder / 'zero.v56'))",
        "FileError: Not a regular file: a device",
        16 * MiB,
    ),
    # Pillow resolves a pathlib.Path's links: the name it hands on is /dev/zero, not ours.
    (
        "device-by-path-pil",
        {},
        "os.symlink('/dev/zero', folder / 'zero.v56')",
        "Image.open(folder / 'zero.v56')",
        "UnidentifiedImageError: cannot identify image file '/dev/zero'",
        16 * MiB,
    ),
    (
        "device-by-name",
        {},
        "os.symlink('/dev/zero', folder / 'zero.p56')",
        "pixmoor.open(folder / 'zero.p56')",
        "FileError: Not a regular file: a device",
        16 * MiB,
    ),
    # Bytes and streams above the file limit are refused before they are read or copied.
    (
        "big-bytes",
        {},
        BIG_FILE,
        "pixmoor.open_bytes(data, 'view')",
        "DataError: " + TOO_LARGE.format(1024**3),
        16 * MiB,
    ),
    (
        "big-stream",
        {},
        "stream = io.BytesIO(bytes(200 * 1024 ** 2))",
        "pixmoor.open(stream, kind='picture')",
        "DataError: " + TOO_LARGE.format(200 * MiB),
        16 * MiB,
    ),
    (
        "big-stream-pil",
        {},
        "stream = io.BytesIO(bytes(200 * 1024 ** 2))",
        "Image.open(stream, formats=['V56'])",
        "UnidentifiedImageError: cannot identify image file <_io.BytesIO object",
        16 * MiB,
    ),
    (
        "big-stream-limit",
        {},
        "stream = io.BytesIO(bytes(3000))",
        "pixmoor.open(stream, kind='view', max_file_size=2999)",
        "DataError: File too large: 3000 bytes, more than the limit of 2999",
        16 * MiB,
    ),
    # A stream within the limit is read once, straight into the resource.
    (
        "stream-read-once",
        {},
        f"stream = io.BytesIO({view_bytes(4, 4, pixels=bytes(16))!r} + bytes(100 * 1024 ** 2))",
        "assert len(pixmoor.open(stream, kind='view').loops[0][0].pixels) == 16",
        "done",
        100 * MiB + 16 * MiB,
    ),
    # A stream that cannot seek (a pipe fed from a file) costs its bytes once, not a copy of
    # them as well: they are read into one block that the resource then takes.
    (
        "pipe-read-once",
        {"big.v56": view_bytes(4, 4, pixels=bytes(16))},
        "import threading\n"
        "big = folder / 'big.v56'\n"
        "os.truncate(big, big.stat().st_size + 100 * 1024 ** 2)\n"
        "r, w = os.pipe()\n"
        "def feed():\n"
        "    with open(big, 'rb') as source, os.fdopen(w, 'wb') as pipe:\n"
        "        while piece := source.read(1024 ** 2):\n"
        "            pipe.write(piece)\n"
        "threading.Thread(target=feed, daemon=True).start()\n"
        "stream = os.fdopen(r, 'rb')",
        "assert len(pixmoor.open(stream, kind='view').loops[0][0].pixels) == 16",
        "done",
        100 * MiB + 16 * MiB,
    ),
    # Names are checked as Python's own open() checks them.
    (
        "nul-in-name",
        {},
        "",
        "pixmoor.open('secret\\0.v56')",
        "ValueError: embedded null byte",
        16 * MiB,
    ),
    (
        "nul-in-palette-name",
        {},
        "",
        f"pixmoor.open({str(SAMPLES / 'walker.v56')!r}, palettes=['warm\\0.pal'])",
        "ValueError: embedded null byte",
        16 * MiB,
    ),
    (
        "nul-in-bytes-name",
        {},
        "",
        "pixmoor.open(b'secret\\0.v56')",
        "ValueError: embedded null byte",
        16 * MiB,
    ),
]


@pytest.mark.parametrize(
    "name, files, setup, action, outcome, growth", CASES, ids=[case[0] for case in CASES]
)
def test_hostile_input_is_refused_before_memory_is_taken(
    tmp_path, fixtures, name, files, setup, action, outcome, growth
):
    for file_name, data in files.items():
        (tmp_path / file_name).write_bytes(data)
    env = dict(os.environ, FIXTURES=str(fixtures))
    done = run([sys.executable, "-c", CHILD, tmp_path, setup, action], timeout=120, env=env)
    assert done.returncode == 0, done.stderr.decode()
    got, grown = json.loads(done.stdout)
    assert got.startswith(outcome), got
    assert grown < growth, f"peak grew by {grown / MiB:.1f} MiB"


class BytesName:
    """A path-like object whose path is bytes, as os.PathLike allows."""

    def __init__(self, path):
        self.path = os.fsencode(path)

    def __fspath__(self):
        return self.path


# Palettes given as bytes are their contents, so a bytes name goes there as a path-like object.
@pytest.mark.parametrize(
    "convert, palette_convert",
    [(str, str), (os.fsencode, BytesName), (pathlib.Path, pathlib.Path), (BytesName, BytesName)],
    ids=["str", "bytes", "pathlib", "bytes-pathlike"],
)
def test_names_of_every_kind_are_taken_everywhere(convert, palette_convert):
    view, palette = SAMPLES / "walker.v56", SAMPLES / "warm.pal"
    resource = pixmoor.open(convert(view), palettes=[palette_convert(palette)])
    expected = pixmoor.open(str(view), palettes=[str(palette)])
    assert resource.palette_bytes == expected.palette_bytes
    assert resource.cells()[0].pixels == expected.cells()[0].pixels
    assert pixmoor.kind_of(convert(view)) == "view"
