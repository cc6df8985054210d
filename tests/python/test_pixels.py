"""The pixels a cell hands out: they outlive the resource they came from, and what its takers
share cannot be written through."""

import gc

import pytest

import pixmoor
from conftest import SAMPLES, view_bytes

PIXELS = bytes(range(12))  # a raw 4 x 3 cell


@pytest.fixture
def raw_view(tmp_path):
    path = tmp_path / "raw.v56"
    path.write_bytes(view_bytes(4, 3, pixels=PIXELS))
    return path


# (what is taken, how to take it from a cell, its pixels as bytes)
TAKEN = [
    ("pixels", lambda cell: cell.pixels, bytes),
    ("to_pil", lambda cell: cell.to_pil(), lambda image: image.tobytes()),
    ("to_numpy", lambda cell: cell.to_numpy(), lambda array: array.tobytes()),
]


@pytest.mark.parametrize("take, pixels_of", [t[1:] for t in TAKEN], ids=[t[0] for t in TAKEN])
@pytest.mark.parametrize("name", ["raw.v56", "walker.v56"])
def test_what_is_taken_outlives_its_resource(raw_view, name, take, pixels_of):
    path = raw_view if name == "raw.v56" else SAMPLES / name
    expected = [cell.pixels for cell in pixmoor.open(path).cells()]
    taken = [take(cell) for cell in pixmoor.open(path).cells()]  # the resource goes at once
    gc.collect()
    # other cells decoded into the memory the resource gave back
    others = [cell.to_numpy() for cell in pixmoor.open(SAMPLES / "gems.p56").cells()]
    assert others and [pixels_of(t) for t in taken] == expected


def test_shared_pixels_cannot_be_written_through(raw_view):
    cell = pixmoor.open(raw_view).cells()[0]
    pixels = cell.pixels
    assert cell.pixels is pixels  # every taker of the cell's pixels shares one object
    view = memoryview(pixels)
    assert view.readonly
    with pytest.raises(TypeError):
        view[0] = 99
    image = cell.to_pil()
    image.putpixel((0, 0), 99)
    assert image.getpixel((0, 0)) == 99
    array = cell.to_numpy()
    array[0, 0] = 77
    assert (cell.pixels, cell.to_pil().tobytes(), cell.to_numpy().tobytes()) == (PIXELS,) * 3


def test_arrays_are_their_takers_own(raw_view):
    # the first array is decoded into before the cell keeps any pixels, the second copied from
    # the pixels kept
    cell = pixmoor.open(raw_view).cells()[0]
    first = cell.to_numpy()
    first[:] = 5
    assert cell.pixels == PIXELS
    second = cell.to_numpy()
    second[1, 1] = 6
    assert (first.tobytes(), second.tobytes(), cell.pixels) == (
        bytes([5]) * 12,
        PIXELS[:5] + bytes([6]) + PIXELS[6:],
        PIXELS,
    )
    assert second.flags.writeable and second.dtype.name == "uint8" and second.shape == (3, 4)


# (cell width, height, cells, how many of the cells asked for last are kept): at most 64 cells,
# at most 256 Ki pixels of them together, and a larger cell alone
KEPT = [
    (1, 1, 80, 64),
    (256, 256, 6, 4),
    (1024, 512, 3, 1),
]


@pytest.mark.parametrize("width, height, count, kept", KEPT)
def test_the_cells_asked_for_last_are_kept(tmp_path, width, height, count, kept):
    path = tmp_path / "cells.v56"
    path.write_bytes(
        view_bytes(width, height, cells=count, cell_record_size=0, pixels=bytes(width * height))
    )
    cells = pixmoor.open(path).cells()
    taken = [cell.pixels for cell in cells]
    again = [cell.pixels for cell in reversed(cells)][::-1]  # the newest first: none dropped yet
    assert [a is t for a, t in zip(again, taken)] == [False] * (count - kept) + [True] * kept
