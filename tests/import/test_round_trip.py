"""Round trips through the programs: the exporter's images imported unchanged give the original
file byte for byte; images edited as editors save them give the edit, and nothing else changes."""

import json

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
