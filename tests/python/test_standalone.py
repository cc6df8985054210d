"""The standalone prefix is found by default: a file is read as it is, and with the prefix
skipped when that finds no cell record while the prefixed reading is well-formed.
An explicit standalone=True or False is obeyed. Each reading equals the exporter's with the
same prefix rule."""

import io
import json

import pytest
from PIL import Image

import pixmoor
import pixmoor.pil  # noqa: F401  (registers the formats)
from conftest import SAMPLES, run, EXPORT
from test_against_exporter import info_loops, module_loops

# (folder, file, whether it carries the prefix)
FILES = [
    ("samples", "walker.v56", False),
    ("samples", "tiles.p56", False),
    ("samples", "standalone/balls.v56", True),
    ("samples", "standalone/tiles.p56", True),
    ("fixtures", "cells.v56", False),
    ("fixtures", "standalone/plus.v56", True),
    ("fixtures", "standalone/minus.v56", True),
    ("fixtures", "standalone/cells.p56", True),
]


def exporter_reading(path, standalone):
    """--info with or without --standalone: the records, or the error's text."""
    done = run([EXPORT, "--info", *(["--standalone"] if standalone else []), path])
    if done.returncode == 0:
        return info_loops(json.loads(done.stdout))
    return done.stderr.decode().split(": ", 2)[-1].rstrip("\n")


class Unseekable(io.RawIOBase):
    """A stream that cannot seek and hands out a few bytes at a time, as a pipe may."""

    def __init__(self, data):
        self.data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        return self.data.readinto(memoryview(buffer)[:7])


def openings(path, standalone):
    kind = pixmoor.kind_of(path)
    yield "open", lambda: pixmoor.open(path, standalone=standalone)
    yield "open_bytes", lambda: pixmoor.open_bytes(path.read_bytes(), kind, standalone=standalone)
    yield "stream", lambda: pixmoor.open(
        io.BytesIO(path.read_bytes()), kind=kind, standalone=standalone
    )
    yield "unseekable stream", lambda: pixmoor.open(
        Unseekable(path.read_bytes()), kind=kind, standalone=standalone
    )


@pytest.mark.parametrize("folder, name, prefixed", FILES, ids=[f[1] for f in FILES])
@pytest.mark.parametrize("standalone", [None, True, False], ids=["found", "true", "false"])
def test_each_rule_reads_as_the_exporter_does(fixtures, folder, name, prefixed, standalone):
    path = (SAMPLES if folder == "samples" else fixtures) / name
    used = prefixed if standalone is None else standalone
    expected = exporter_reading(path, used)
    for how, opening in openings(path, standalone):
        try:
            resource = opening()
            got = module_loops(resource)
            assert resource.standalone == used, how
        except pixmoor.DataError as error:
            got = str(error)
        assert got == expected, how


# The fixture views' shifts at the ends of their range make a canvas Pillow calls a bomb.
PREFIXED_FOR_PILLOW = [f for f in FILES if f[2] and ("v56" not in f[1] or f[0] == "samples")]


@pytest.mark.parametrize(
    "folder, name, prefixed", PREFIXED_FOR_PILLOW, ids=[f[1] for f in PREFIXED_FOR_PILLOW]
)
def test_pillow_finds_the_prefix(fixtures, folder, name, prefixed):
    path = (SAMPLES if folder == "samples" else fixtures) / name
    resource = pixmoor.open(path, standalone=True)
    with Image.open(path) as image:
        assert image.n_frames == len(resource.cells())
        image.seek(image.n_frames - 1)
        assert image.crop(image.info["cell_box"]).tobytes() == resource.cells()[-1].pixels


def test_a_file_neither_reading_makes_sense_of_raises_the_plain_readings_error(tmp_path):
    # 13 bytes: a view header whose loop table lies past the end either way.
    path = tmp_path / "short.v56"
    path.write_bytes(bytes([0xF0, 0, 2]) + bytes(10))
    with pytest.raises(pixmoor.DataError) as plain:
        pixmoor.open(path, standalone=False).cells()
        pixmoor.open(path, standalone=False).require_cells()
    with pytest.raises(pixmoor.DataError) as found:
        pixmoor.open(path).require_cells()
    assert str(found.value) == str(plain.value)
