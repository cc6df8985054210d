"""Round trips through the programs: the exporter's images imported unchanged give the original
file byte for byte; images edited as editors save them give the edit, and nothing else changes."""

import json
import os

import pytest
from PIL import Image, ImageDraw

from conftest import EXPORT, SAMPLES, export, import_, run

# name: (file, flags that read it)
KINDS = {
    "raw": ("raw.v56", []),
    "run-length": ("rle.v56", []),
    "run-length with row table": ("rle-rows.v56", []),
    "picture": ("picture.p56", []),
    "standalone": ("standalone.v56", ["--standalone"]),
}
INPUTS = ["sheet", "cell", "gif", "folder"]


def is_view(name):
    return name.endswith(".v56")


def cell_png_name(view):
    return "loop-1-cell-1.png" if view else "cell-1.png"


def make_input(how, original, flags, scale, folder):
    """Exports original as how says and returns the input to import."""
    view = is_view(original.name)
    common = [*flags, "--scale", str(scale)]
    if how == "sheet":
        export(*common, "--sheet", folder / "s.png", original)
        return folder / "s.json"
    if how == "cell":
        out = folder / cell_png_name(view)
        export(*common, "--loop", "1", "--cell", "1", "-o", out, original)
        return out
    if how == "gif":
        out = folder / ("loop-1.gif" if view else "cells.gif")
        export(*common, "--loop", "1", "-o", out, original)
        return out
    export(*common, "--all", folder / "all", original)
    return folder / "all" / original.stem


@pytest.mark.parametrize("scale", [1, 3])
@pytest.mark.parametrize("how", INPUTS)
@pytest.mark.parametrize("kind", KINDS)
def test_unchanged_input_gives_the_same_bytes(fixtures, tmp_path, kind, how, scale):
    name, flags = KINDS[kind]
    original = fixtures / name
    source = make_input(how, original, flags, scale, tmp_path)
    out = tmp_path / ("out" + original.suffix)
    done = import_(*flags, "--into", original, "-o", out, source)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b""
    assert out.read_bytes() == original.read_bytes()


@pytest.fixture(scope="session")
def generated(tmp_path_factory):
    """The files the Python tests' generator writes, where it is built."""
    if "PIXMOOR_PYTHON_FIXTURES" not in os.environ:
        pytest.skip("the Python tests' generator is not built")
    folder = tmp_path_factory.mktemp("generated")
    done = run([os.environ["PIXMOOR_PYTHON_FIXTURES"], folder])
    assert done.returncode == 0, done.stderr.decode()
    return folder


GENERATED = [
    "cells.p56",
    "cells.v56",
    "moved.v56",
    "standalone/cells.p56",
    "standalone/minus.v56",
    "standalone/plus.v56",
]


@pytest.mark.parametrize("scale", [1, 3])
@pytest.mark.parametrize("how", ["sheet", "folder"])
@pytest.mark.parametrize("name", GENERATED)
def test_generated_files_come_back_unchanged(generated, tmp_path, name, how, scale):
    original = generated / name
    flags = ["--standalone"] if name.startswith("standalone/") else []
    source = make_input(how, original, flags, scale, tmp_path)
    out = tmp_path / ("out" + original.suffix)
    done = import_(*flags, "--into", original, "-o", out, source)
    assert done.returncode == 0, done.stderr.decode()
    assert out.read_bytes() == original.read_bytes()


def sample_files():
    return sorted(p for p in SAMPLES.rglob("*") if p.suffix in (".v56", ".p56"))


@pytest.mark.parametrize("sample", sample_files(), ids=lambda p: str(p.relative_to(SAMPLES)))
def test_samples_come_back_unchanged(tmp_path, sample):
    flags = ["--standalone"] if sample.parent.name == "standalone" else []
    done = run([EXPORT, *flags, "--sheet", tmp_path / "s.png", sample])
    if done.returncode != 0 or done.stderr:
        pytest.skip("the sample does not export without a word")
    out = tmp_path / ("out" + sample.suffix)
    done = import_(*flags, "--into", sample, "-o", out, tmp_path / "s.json")
    assert done.returncode == 0, done.stderr.decode()
    assert out.read_bytes() == sample.read_bytes()


# --- edits as editors make them -------------------------------------------------------------

EDIT_AT = (5, 1)  # the pixel drawn, in the cell's pixels
DRAWN = 42  # with this palette entry's colour


def indices(png):
    with Image.open(png) as im:
        assert im.mode == "P"
        return list(im.getdata()), im.size


def drawn(im, scale, colour):
    x, y = EDIT_AT
    ImageDraw.Draw(im).rectangle(
        [x * scale, y * scale, x * scale + scale - 1, y * scale + scale - 1], fill=colour
    )
    return im


def remapped(im, order, transparent=None):
    """The image with its palette in order (entry k of the new palette is old entry order[k]),
    as editors reorder and trim palettes."""
    im = im.remap_palette(order)
    if transparent is not None:
        im.info["transparency"] = transparent
    return im


def edit(how, png, scale):
    """Saves the exported cell PNG as how says, with the pixel drawn."""
    with Image.open(png) as opened:
        im = drawn(opened.copy(), scale, DRAWN)
    palette = im.getpalette()
    colours = [tuple(palette[3 * i : 3 * i + 3]) for i in range(256)]
    if how == "pixel drawn":
        im.save(png)
    elif how == "saved as RGBA":
        im.convert("RGBA").save(png)
    elif how == "palette rotated as GIMP saves it":
        # The transparent entry 7 moves to index 0; every lower index moves up one.
        order = [7, *range(7), *range(8, 256)]
        remapped(im, order, transparent=0).save(png, transparency=0)
    elif how == "palette sorted":
        order = sorted(range(256), key=lambda i: (colours[i], i))
        remapped(im, order).save(png)
    elif how == "unused entries trimmed":
        used = sorted(set(im.getdata()))
        remapped(im, used).save(png)
    else:
        raise AssertionError(how)


EDITS = [
    "pixel drawn",
    "saved as RGBA",
    "palette rotated as GIMP saves it",
    "palette sorted",
    "unused entries trimmed",
]


def cell_list(info, view):
    record = json.loads(info)
    if not view:
        return {(0, c): cell for c, cell in enumerate(record["cellList"])}
    return {
        (lp, c): cell
        for lp, loop in enumerate(record["loopList"])
        for c, cell in enumerate(loop["cellList"])
    }


def cell_pixels(resource, flags, loop, cell, folder):
    out = folder / f"check-{loop}-{cell}.png"
    out.unlink(missing_ok=True)
    export(*flags, "--loop", str(loop), "--cell", str(cell), "-o", out, resource)
    return indices(out)


@pytest.mark.parametrize("scale", [1, 3])
@pytest.mark.parametrize("how", EDITS)
@pytest.mark.parametrize("kind", KINDS)
def test_edited_cell_comes_back_as_edited(fixtures, tmp_path, kind, how, scale):
    name, flags = KINDS[kind]
    original = fixtures / name
    view = is_view(name)
    loop = 1 if view else 0
    before, size = cell_pixels(original, flags, loop, 1, tmp_path)
    expected = list(before)
    expected[EDIT_AT[1] * size[0] + EDIT_AT[0]] = DRAWN

    png = make_input("cell", original, flags, scale, tmp_path)
    edit(how, png, scale)
    out = tmp_path / ("out" + original.suffix)
    done = import_(*flags, "--into", original, "-o", out, png)
    assert done.returncode == 0, done.stderr.decode()
    reordered = how in (
        "palette rotated as GIMP saves it",
        "palette sorted",
        "unused entries trimmed",
    )
    assert (b"reordered" in done.stderr) == reordered, done.stderr.decode()

    after, after_size = cell_pixels(out, flags, loop, 1, tmp_path)
    assert after_size == size
    assert after == expected
    old = cell_list(export(*flags, "--info", original), view)
    new = cell_list(export(*flags, "--info", out), view)
    assert old.keys() == new.keys()
    for key in old:
        if key == (loop, 1):
            continue
        assert new[key] == old[key], key
        assert cell_pixels(out, flags, *key, tmp_path) == cell_pixels(
            original, flags, *key, tmp_path
        )


# --- new resources, palette blocks, counts and offsets -----------------------------------------


def sheet_cells(json_file):
    sheet = json.loads(json_file.read_text())
    keys = ("loop", "cell", "x", "y", "width", "height", "xShift", "yShift", "transparent")
    return [{k: c[k] for k in keys} for c in sheet["cells"]]


@pytest.mark.parametrize("palette_format", [".gpl", ".act", ".jasc", ".json"])
@pytest.mark.parametrize("name", ["raw.v56", "picture.p56"])
def test_new_resource_from_a_sheet(fixtures, tmp_path, name, palette_format):
    original = fixtures / name
    colours = tmp_path / ("colours" + palette_format)
    export("--sheet", tmp_path / "s.png", "--palette-out", colours, original)
    made = tmp_path / ("made" + original.suffix)
    done = import_("--new", "-o", made, "--palette-block", colours, tmp_path / "s.json")
    assert done.returncode == 0, done.stderr.decode()
    again = tmp_path / "again"
    again.mkdir()
    export("--sheet", again / "s.png", "--palette-out", again / colours.name, made)
    assert sheet_cells(again / "s.json") == sheet_cells(tmp_path / "s.json")
    assert indices(again / "s.png") == indices(tmp_path / "s.png")
    assert (again / colours.name).read_bytes() == colours.read_bytes()


def test_palette_block_replaces_the_colours_only(fixtures, tmp_path):
    original = fixtures / "rle-rows.v56"
    export("--palette-out", tmp_path / "old.gpl", "--sheet", tmp_path / "old.png", original)
    lines = (tmp_path / "old.gpl").read_text().splitlines()
    header, entries = lines[:4], lines[4:]
    # Every colour moves one entry up: a palette no cell's colours match any longer.
    (tmp_path / "new.gpl").write_text("\n".join(header + entries[1:] + entries[:1]) + "\n")
    out = tmp_path / "out.v56"
    done = import_("--into", original, "-o", out, "--palette-block", tmp_path / "new.gpl")
    assert done.returncode == 0, done.stderr.decode()
    export("--palette-out", tmp_path / "check.gpl", "--sheet", tmp_path / "new.png", out)
    check = (tmp_path / "check.gpl").read_text().splitlines()[4:]
    assert [c.split("\t")[0] for c in check] == [
        e.split("\t")[0] for e in entries[1:] + entries[:1]
    ]
    assert indices(tmp_path / "new.png") == indices(tmp_path / "old.png")
    assert len(out.read_bytes()) == len(original.read_bytes())


def test_sheet_with_a_cell_less_removes_it(fixtures, tmp_path):
    original = fixtures / "raw.v56"
    export("--sheet", tmp_path / "s.png", original)
    sheet = json.loads((tmp_path / "s.json").read_text())
    sheet["cells"] = sheet["cells"][:-1]  # loop 1's last cell
    (tmp_path / "s.json").write_text(json.dumps(sheet))
    out = tmp_path / "out.v56"
    done = import_("--into", original, "-o", out, tmp_path / "s.json")
    assert done.returncode == 0, done.stderr.decode()
    assert b"warning" in done.stderr and b"removed" in done.stderr, done.stderr.decode()
    info = json.loads(export("--info", out))
    assert [loop["cells"] for loop in info["loopList"]] == [2, 2]
    done = import_(
        "--strict", "--into", original, "-o", tmp_path / "strict.v56", tmp_path / "s.json"
    )
    assert done.returncode == 1
    assert not (tmp_path / "strict.v56").exists()


def grab_chunk(x, y):
    import struct
    import zlib

    body = b"grAb" + struct.pack(">ii", x, y)
    return struct.pack(">I", 8) + body + struct.pack(">I", zlib.crc32(body))


def with_grab(png, x, y):
    data = png.read_bytes()
    at = data.index(b"IDAT") - 4
    png.write_bytes(data[:at] + grab_chunk(x, y) + data[at:])


def test_grab_moved_with_a_grown_canvas_keeps_the_cell_in_place(fixtures, tmp_path):
    # A grown image is a new size, read at scale 1: only a whole multiple of the cell's size
    # tells a scale.
    scale = 1
    original = fixtures / "raw.v56"
    record = json.loads(export("--info", original))["loopList"][1]["cellList"][1]
    w, h, xs, ys = record["width"], record["height"], record["xShift"], record["yShift"]
    png = make_input("cell", original, [], scale, tmp_path)
    with Image.open(png) as im:
        grown = Image.new("P", (im.width + 2 * scale, im.height + 2 * scale), 7)
        grown.putpalette(im.getpalette())
        grown.paste(im, (2 * scale, 2 * scale))
    grown.save(png)
    with_grab(png, (w // 2 - xs + 2) * scale, (h - ys + 2) * scale)
    out = tmp_path / "out.v56"
    done = import_("--into", original, "-o", out, png)
    assert done.returncode == 0, done.stderr.decode()
    new = json.loads(export("--info", out))["loopList"][1]["cellList"][1]
    assert (new["width"], new["height"]) == (w + 2, h + 2)
    # The old pixels stay where they were: the cell's left edge moved 2 left, its bottom stayed.
    assert new["xShift"] - (w + 2) // 2 == xs - w // 2 - 2
    assert new["yShift"] == ys


def test_kind_given_by_flag_where_the_name_does_not_tell(fixtures, tmp_path):
    original = tmp_path / "picture.bin"
    original.write_bytes((fixtures / "picture.p56").read_bytes())
    export("--picture", "--sheet", tmp_path / "s.png", original)
    out = tmp_path / "out.bin"
    done = import_("--into", original, "-o", out, tmp_path / "s.json")
    assert done.returncode == 1
    assert b"use --view or --picture" in done.stderr
    done = import_("--picture", "--into", original, "-o", out, tmp_path / "s.json")
    assert done.returncode == 0, done.stderr.decode()
    assert out.read_bytes() == original.read_bytes()
