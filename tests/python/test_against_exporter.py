"""The module gives what pixmoor-export gives for the same file and flags: the --info numbers,
the palette in force, and every cell's pixels."""

import json

import pytest
from PIL import Image

import pixmoor
from conftest import SAMPLES, export

# (folder, file, standalone, palette files applied first)
RESOURCES = [
    ("samples", "walker.v56", False, ()),
    ("samples", "balls.v56", False, ()),
    ("samples", "flag.v56", False, ()),
    ("samples", "gems.v56", False, ()),
    ("samples", "gems.p56", False, ()),
    ("samples", "tiles.p56", False, ()),
    ("samples", "standalone/balls.v56", True, ()),
    ("samples", "standalone/tiles.p56", True, ()),
    ("samples", "walker.v56", False, ("warm.pal",)),
    ("samples", "tiles.p56", False, ("sample.pal", "warm.pal")),
    ("fixtures", "cells.v56", False, ()),
    ("fixtures", "cells.p56", False, ()),
    ("fixtures", "standalone/plus.v56", True, ()),
    ("fixtures", "standalone/minus.v56", True, ()),
    ("fixtures", "standalone/cells.p56", True, ()),
    ("fixtures", "cells.v56", False, ("four.pal", "three.pal")),
    ("fixtures", "cells.p56", False, ("three.pal",)),
]


def signed16(value):
    # --info has printed the stored 16-bit shifts both unsigned and signed; either reads the same.
    return value - 65536 if value >= 32768 else value


def info_loops(info):
    """--info's loops as (base loop, mirrored, [cell values]), a picture's cells as one loop."""

    def cell(c):
        return (
            c["width"],
            c["height"],
            signed16(c["xShift"]),
            signed16(c["yShift"]),
            c["transparent"],
            c["compression"],
            c["missingPixels"],
        )

    if info["kind"] == "picture":
        assert len(info["cellList"]) == info["cells"]
        return [(None, None, [cell(c) for c in info["cellList"]])]
    assert len(info["loopList"]) == info["loops"]
    return [
        (loop["baseLoop"], loop["mirrored"], [cell(c) for c in loop["cellList"]])
        for loop in info["loopList"]
    ]


def module_loops(resource):
    return [
        (
            loop.base_loop,
            loop.mirrored,
            [
                (
                    c.width,
                    c.height,
                    c.x_shift,
                    c.y_shift,
                    c.transparent,
                    c.compression,
                    c.missing_pixels,
                )
                for c in loop
            ],
        )
        for loop in resource.loops
    ]


@pytest.fixture(params=RESOURCES, ids=lambda r: "-".join([r[1], *r[3]]))
def case(request, fixtures, tmp_path):
    """The resource opened both ways through the module, and what the exporter made of it."""
    folder, name, standalone, palettes = request.param
    base = SAMPLES if folder == "samples" else fixtures
    path = base / name
    palette_paths = [base / p for p in palettes]
    flags = (["--standalone"] if standalone else []) + [
        arg for p in palette_paths for arg in ("--palette", str(p))
    ]
    expected = {
        "info": json.loads(export("--info", *flags, path)),
        "palette": (
            export("--palette-out", tmp_path / "colours.act", *flags, path),
            (tmp_path / "colours.act").read_bytes(),
        )[1],
        "cells": (export("--all", tmp_path / "out", *flags, path), tmp_path / "out" / path.stem)[1],
    }
    kind = "view" if path.suffix == ".v56" else "picture"
    opened = {
        "open": pixmoor.open(path, standalone=standalone, palettes=palette_paths),
        "open_bytes": pixmoor.open_bytes(
            path.read_bytes(), kind, standalone=standalone, palettes=palette_paths
        ),
    }
    return expected, opened


def test_records_are_the_info_numbers(case):
    expected, opened = case
    info = expected["info"]
    for how, resource in opened.items():
        assert resource.kind == info["kind"], how
        assert (resource.max_width, resource.max_height) == (info["maxWidth"], info["maxHeight"])
        assert module_loops(resource) == info_loops(info), how


def test_palette_is_the_exported_palette(case):
    expected, opened = case
    for how, resource in opened.items():
        assert resource.palette_bytes == expected["palette"], how
        assert bytes(c for colour in resource.palette for c in colour) == expected["palette"]
        assert len(resource.palette) == 256


def test_every_cell_has_the_exported_pixels(case):
    expected, opened = case
    folder = expected["cells"]
    for how, resource in opened.items():
        for loop_number, loop in enumerate(resource.loops):
            for cell in loop:
                assert (cell.loop, len(cell.pixels)) == (loop_number, cell.width * cell.height)
                name = (
                    f"loop-{cell.loop}-cell-{cell.index}.png"
                    if resource.kind == "view"
                    else f"cell-{cell.index}.png"
                )
                if not cell.pixels:  # the exporter writes no PNG for a cell of no pixels
                    assert not (folder / name).exists()
                    continue
                with Image.open(folder / name) as png:
                    assert png.size == (cell.width, cell.height)
                    assert png.tobytes() == cell.pixels, (how, name)
                    assert bytes(png.getpalette()) == expected["palette"]


def test_conversions_carry_pixels_palette_and_transparent_colour(case):
    _, opened = case
    resource = opened["open"]
    for cell in resource.cells():
        image = cell.to_pil()
        assert (image.mode, image.size) == ("P", (cell.width, cell.height))
        assert image.tobytes() == cell.pixels
        assert bytes(image.getpalette()) == resource.palette_bytes
        assert image.info["transparency"] == cell.transparent
        array = cell.to_numpy()
        assert (array.dtype.name, array.shape) == ("uint8", (cell.height, cell.width))
        assert array.tobytes() == cell.pixels
