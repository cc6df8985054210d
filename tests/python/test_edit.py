"""Edits from Python: to_bytes() and save() give a resource without edits back byte for byte;
Cell.replace() takes images under the importer's rules (the same texts), and only the cell
edited changes in the file written."""

import json
import os
import struct
import warnings
import zlib

import numpy
import pytest
from PIL import Image, ImageDraw

import pixmoor
from conftest import SAMPLES, run

# name: whether it is read as a standalone file
IMPORT_FIXTURES = {
    "raw.v56": False,
    "rle.v56": False,
    "rle-rows.v56": False,
    "picture.p56": False,
    "standalone.v56": True,
}
GENERATED = {
    "cells.p56": False,
    "cells.v56": False,
    "moved.v56": False,
    "standalone/cells.p56": True,
    "standalone/minus.v56": True,
    "standalone/plus.v56": True,
}


def sample_files():
    return sorted(p for p in SAMPLES.rglob("*") if p.suffix in (".v56", ".p56"))


def opened(path, standalone):
    return pixmoor.open(path, standalone=standalone or None)


# --- nothing changed, nothing changes --------------------------------------------------------


def same_cells_again(resource):
    """Replaces every cell that decodes with its own image: an edit that changes nothing."""
    for cell in resource.cells():
        try:
            image = cell.to_pil()
        except pixmoor.DataError:
            continue  # a cell the file cannot show stays as it is
        cell.replace(image)


def check_round_trip(path, standalone, folder):
    original = path.read_bytes()
    resource = opened(path, standalone)
    assert resource.to_bytes() == original
    out = folder / ("out" + path.suffix)
    resource.save(out)
    assert out.read_bytes() == original
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        same_cells_again(resource)
        assert resource.to_bytes() == original


@pytest.mark.parametrize("sample", sample_files(), ids=lambda p: str(p.relative_to(SAMPLES)))
def test_samples_come_back_byte_for_byte(tmp_path, sample):
    check_round_trip(sample, sample.parent.name == "standalone", tmp_path)


@pytest.mark.parametrize("name", GENERATED)
def test_generated_files_come_back_byte_for_byte(fixtures, tmp_path, name):
    check_round_trip(fixtures / name, GENERATED[name], tmp_path)


@pytest.mark.parametrize("name", IMPORT_FIXTURES)
def test_import_fixtures_come_back_byte_for_byte(import_fixtures, tmp_path, name):
    check_round_trip(import_fixtures / name, IMPORT_FIXTURES[name], tmp_path)


def test_bytes_and_streams_come_back_with_their_prefix(fixtures):
    data = (fixtures / "standalone/plus.v56").read_bytes()
    resource = pixmoor.open_bytes(data, "view", standalone=True)
    assert resource.standalone
    assert resource.to_bytes() == data
    with open(fixtures / "standalone/plus.v56", "rb") as stream:
        assert pixmoor.open(stream, standalone=True).to_bytes() == data


# --- saving ----------------------------------------------------------------------------------


def test_save_is_atomic_and_refuses_what_exists(import_fixtures, tmp_path):
    source = tmp_path / "raw.v56"
    source.write_bytes((import_fixtures / "raw.v56").read_bytes())
    original = source.read_bytes()
    resource = pixmoor.open(source)
    resource.loops[1][1].x_shift += 3
    edited = resource.to_bytes()
    assert edited != original

    with pytest.raises(pixmoor.FileError, match="read from: use overwrite=True"):
        resource.save(source)
    assert source.read_bytes() == original
    other = tmp_path / "other.v56"
    other.write_bytes(b"keep")
    with pytest.raises(pixmoor.FileError):
        resource.save(other)
    assert other.read_bytes() == b"keep"

    resource.save(tmp_path / "new.v56")
    assert (tmp_path / "new.v56").read_bytes() == edited
    resource.save(source, overwrite=True)
    assert source.read_bytes() == edited
    # Written beside and renamed: nothing else is left in the folder.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["new.v56", "other.v56", "raw.v56"]


def test_save_into_a_missing_folder_is_a_file_error(import_fixtures, tmp_path):
    resource = pixmoor.open(import_fixtures / "raw.v56")
    with pytest.raises(pixmoor.FileError, match="does not exist") as raised:
        resource.save(tmp_path / "no" / "out.v56")
    assert raised.value.filename == str(tmp_path / "no" / "out.v56")


# --- edits as editors make them --------------------------------------------------------------

EDIT_AT = (5, 1)  # the pixel drawn, in the cell's pixels
DRAWN = 42  # with this palette entry's colour


def drawn(cell):
    image = cell.to_pil()
    ImageDraw.Draw(image).point(EDIT_AT, fill=DRAWN)
    return image


def remapped(image, order, transparent):
    """The image with its palette in order (entry k of the new palette is old entry order[k]),
    as editors reorder and trim palettes."""
    image = image.remap_palette(order)
    image.info["transparency"] = transparent
    return image


def edited(how, cell):
    """The cell's image with the pixel drawn, as how says an editor hands it back."""
    image = drawn(cell)
    t = cell.transparent
    if how == "pixel drawn":
        return image
    if how == "saved as RGBA":
        return image.convert("RGBA")
    if how == "indices in a NumPy array":
        array = cell.to_numpy()
        array[EDIT_AT[1], EDIT_AT[0]] = DRAWN
        return array
    if how == "palette rotated as GIMP saves it":
        # The transparent entry moves to index 0; every lower index moves up one.
        return remapped(image, [t, *range(t), *range(t + 1, 256)], 0)
    colours = [tuple(image.getpalette()[3 * i : 3 * i + 3]) for i in range(256)]
    if how == "palette sorted":
        order = sorted(range(256), key=lambda i: (colours[i], i))
    else:  # unused entries trimmed
        order = sorted(set(image.getdata()))
    return remapped(image, order, order.index(t))


EDITS = [
    "pixel drawn",
    "saved as RGBA",
    "indices in a NumPy array",
    "palette rotated as GIMP saves it",
    "palette sorted",
    "unused entries trimmed",
]
REORDERED = {"palette rotated as GIMP saves it", "palette sorted", "unused entries trimmed"}


def record(cell):
    return (cell.width, cell.height, cell.x_shift, cell.y_shift, cell.transparent)


@pytest.mark.parametrize("how", EDITS)
@pytest.mark.parametrize("name", IMPORT_FIXTURES)
def test_edited_cell_comes_back_as_edited(import_fixtures, name, how):
    path = import_fixtures / name
    resource = opened(path, IMPORT_FIXTURES[name])
    loop = 1 if resource.kind == "view" else 0
    cell = resource.loops[loop][1]
    expected = bytearray(cell.pixels)
    expected[EDIT_AT[1] * cell.width + EDIT_AT[0]] = DRAWN
    before = record(cell)

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cell.replace(edited(how, cell))
    texts = [str(w.message) for w in caught]
    assert any("reordered" in t for t in texts) == (how in REORDERED), texts
    assert cell.pixels == expected  # read at once, before anything is written
    assert record(cell) == before

    again = pixmoor.open_bytes(resource.to_bytes(), resource.kind, standalone=resource.standalone)
    unchanged = opened(path, IMPORT_FIXTURES[name])
    for new, old in zip(again.cells(), unchanged.cells(), strict=True):
        assert record(new) == record(old)
        if (new.loop, new.index) == (loop, 1):
            assert new.pixels == expected
        else:
            assert new.pixels == old.pixels, (new.loop, new.index)


def colour_not_in(palette):
    colours = set(palette)
    return next((r, 1, 2) for r in range(256) if (r, 1, 2) not in colours)


def test_colour_not_in_the_palette_is_an_error_naming_the_first_pixel(import_fixtures):
    path = import_fixtures / "rle.v56"
    resource = pixmoor.open(path)
    cell = resource.loops[1][1]
    image = cell.to_pil().convert("RGBA")
    colour = colour_not_in(resource.palette)
    image.putpixel(EDIT_AT, (*colour, 255))
    with pytest.raises(pixmoor.DataError) as raised:
        cell.replace(image)
    assert str(raised.value).startswith(
        "loop 1, cell 1: 1 pixels of colours not in the palette, the first at (5, 1)"
    )
    # The way out it names is Python's own.
    assert str(raised.value).endswith("use nearest=True to take the nearest entries")
    # The failed edit left the resource as it was.
    assert resource.to_bytes() == path.read_bytes()

    with pytest.warns(UserWarning, match="1 pixels took the nearest palette entry") as caught:
        cell.replace(image, nearest=True)
    assert len(caught) == 1
    nearest = cell.pixels[EDIT_AT[1] * cell.width + EDIT_AT[0]]
    assert nearest != cell.transparent
    assert str(raised.value).split("nearest entry ")[1].startswith(f"{nearest} ")


def test_clear_pixels_take_the_transparent_colour(import_fixtures):
    resource = pixmoor.open(import_fixtures / "raw.v56")
    cell = resource.loops[0][0]
    image = Image.new("RGBA", (cell.width, cell.height), (255, 0, 255, 127))
    cell.replace(image)
    assert cell.pixels == bytes([cell.transparent]) * (cell.width * cell.height)


def test_shifts_travel_with_an_edit_and_a_new_size(import_fixtures):
    path = import_fixtures / "raw.v56"
    resource = pixmoor.open(path)
    cell = resource.loops[1][0]
    width, height, x_shift, y_shift = cell.width, cell.height, cell.x_shift, cell.y_shift
    grown = Image.new("P", (width + 3, height + 1), cell.transparent)
    grown.putpalette(resource.palette_bytes)
    grown.paste(cell.to_pil(), (0, 0))
    cell.replace(grown)
    assert (cell.width, cell.height, cell.x_shift, cell.y_shift) == (
        width + 3,
        height + 1,
        x_shift,
        y_shift,
    )
    cell.replace(grown, shifts=(-7, 9))
    again = pixmoor.open_bytes(resource.to_bytes(), "view").loops[1][0]
    assert (again.width, again.height, again.x_shift, again.y_shift) == (
        width + 3,
        height + 1,
        -7,
        9,
    )
    assert again.pixels == cell.pixels


def test_shifts_are_settable(import_fixtures):
    path = import_fixtures / "rle-rows.v56"
    resource = pixmoor.open(path)
    cell = resource.loops[1][1]
    cell.y_shift = cell.y_shift  # the same value: nothing changes
    assert resource.to_bytes() == path.read_bytes()
    cell.x_shift = -32768
    cell.y_shift = 32767
    data = resource.to_bytes()
    assert len(data) == len(path.read_bytes())  # the record only
    again = pixmoor.open_bytes(data, "view").loops[1][1]
    assert (again.x_shift, again.y_shift) == (-32768, 32767)
    assert again.pixels == cell.pixels
    with pytest.raises(ValueError, match="-32768 to 32767"):
        cell.x_shift = 32768


# (what is set, the error): a shift is a whole number within 16 bits, and cannot be deleted
BAD_SHIFTS = [
    (lambda cell: setattr(cell, "x_shift", 1.5), TypeError),
    (lambda cell: setattr(cell, "y_shift", "3"), TypeError),
    (lambda cell: setattr(cell, "x_shift", 2**70), ValueError),
    (lambda cell: setattr(cell, "y_shift", -(2**40)), ValueError),
    (lambda cell: delattr(cell, "x_shift"), AttributeError),
]


@pytest.mark.parametrize("change, error", BAD_SHIFTS)
def test_bad_shifts_change_nothing(import_fixtures, change, error):
    path = import_fixtures / "rle-rows.v56"
    resource = pixmoor.open(path)
    cell = resource.loops[1][1]
    shifts = cell.x_shift, cell.y_shift
    with pytest.raises(error):
        change(cell)
    assert (cell.x_shift, cell.y_shift) == shifts
    assert resource.to_bytes() == path.read_bytes()


# --- bad input -------------------------------------------------------------------------------


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def header_only_png(width, height):
    """A PNG that claims a size and holds no pixels: Pillow opens it without reading them."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    plte = bytes(768)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"PLTE", plte)
        + chunk(b"IDAT", zlib.compress(b""))
        + chunk(b"IEND", b"")
    )


def test_image_above_the_cell_limit_is_refused_before_its_pixels_are_made(
    import_fixtures, tmp_path
):
    resource = pixmoor.open(import_fixtures / "raw.v56", max_pixels=10_000)
    (tmp_path / "huge.png").write_bytes(header_only_png(1000, 1000))
    with Image.open(tmp_path / "huge.png") as image:
        with pytest.raises(pixmoor.DataError, match=r"Image too large to read \(1000 × 1000\)"):
            resource.loops[0][0].replace(image)
        assert image.im is None  # never loaded
    assert resource.to_bytes() == (import_fixtures / "raw.v56").read_bytes()


BAD_IMAGES = {
    "a mode without colours": (lambda: Image.new("1", (4, 4)), ValueError, "convert it"),
    "CMYK": (lambda: Image.new("CMYK", (4, 4)), ValueError, "convert it"),
    "an array of another dtype": (
        lambda: numpy.zeros((4, 4), dtype=numpy.int32),
        ValueError,
        "uint8",
    ),
    "a 3-D array": (lambda: numpy.zeros((4, 4, 3), dtype=numpy.uint8), ValueError, "2-D"),
    "wider than a cell can be": (lambda: Image.new("P", (70_000, 1)), ValueError, "65535"),
    "not an image": (lambda: b"\x89PNG", ValueError, "convert it"),
}


@pytest.mark.parametrize("case", BAD_IMAGES)
def test_bad_images_are_refused_and_change_nothing(import_fixtures, case):
    make, error, text = BAD_IMAGES[case]
    path = import_fixtures / "picture.p56"
    resource = pixmoor.open(path)
    with pytest.raises(error, match=text):
        resource.loops[0][0].replace(make())
    assert resource.to_bytes() == path.read_bytes()


# --- the importer's runs ---------------------------------------------------------------------


def import_program(*args):
    done = run([os.environ["PIXMOOR_IMPORT"], *args])
    assert done.returncode == 0, done.stderr.decode()
    return done


def exported_sheet(resource, folder):
    png, text = resource.export_sheet("s.png")
    (folder / "s.png").write_bytes(png)
    (folder / "s.json").write_text(text)
    return folder / "s.json"


@pytest.mark.parametrize("name", ["raw.v56", "rle-rows.v56", "picture.p56"])
def test_import_images_gives_what_the_program_writes(import_fixtures, tmp_path, name):
    original = import_fixtures / name
    resource = pixmoor.open(original)
    sheet = exported_sheet(resource, tmp_path)
    assert pixmoor.import_images(original, [sheet]) == original.read_bytes()

    loop = 1 if resource.kind == "view" else 0
    cell_png = tmp_path / ("loop-1-cell-1.png" if loop else "cell-1.png")
    image = drawn(resource.loops[loop][1])
    image.save(cell_png, transparency=resource.loops[loop][1].transparent)
    import_program("--into", original, "-o", tmp_path / ("out" + original.suffix), cell_png)
    made = pixmoor.import_images(original, cell_png)
    assert made == (tmp_path / ("out" + original.suffix)).read_bytes()
    assert made != original.read_bytes()


def test_import_images_warns_or_with_strict_fails(import_fixtures, tmp_path):
    original = import_fixtures / "raw.v56"
    sheet = exported_sheet(pixmoor.open(original), tmp_path)
    text = json.loads(sheet.read_text())
    text["cells"] = text["cells"][:-1]  # the last loop's last cell
    sheet.write_text(json.dumps(text))
    with pytest.warns(UserWarning, match="removed") as caught:
        data = pixmoor.import_images(original, sheet)
    assert str(caught[0].message).startswith(f"{original}: ")
    last = pixmoor.open_bytes(data, "view").loops[-1]
    assert len(last) == len(pixmoor.open(original).loops[-1]) - 1
    with pytest.raises(pixmoor.DataError, match="removed") as raised:
        pixmoor.import_images(original, sheet, strict=True)
    assert raised.value.filename == str(original)


def test_import_images_errors_name_their_file(import_fixtures, tmp_path):
    original = import_fixtures / "raw.v56"
    with pytest.raises(pixmoor.FileError) as raised:
        pixmoor.import_images(original, tmp_path / "loop-0-cell-0.png")
    assert raised.value.errno is not None
    assert raised.value.filename == str(tmp_path / "loop-0-cell-0.png")
    broken = tmp_path / "loop-0-cell-0.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    with pytest.raises(pixmoor.DataError) as raised:
        pixmoor.import_images(original, broken)
    assert raised.value.filename == str(broken)


def test_new_resource_as_the_program_makes_it(import_fixtures, tmp_path):
    resource = pixmoor.open(import_fixtures / "raw.v56")
    sheet = exported_sheet(resource, tmp_path)
    (tmp_path / "colours.gpl").write_bytes(resource.export_palette("gpl"))
    made = tmp_path / "made.v56"
    import_program("--new", "-o", made, "--palette-block", tmp_path / "colours.gpl", sheet)
    assert pixmoor.new_resource(sheet, palette=tmp_path / "colours.gpl") == made.read_bytes()
    # The sheet as a dict and its image as Pillow's, the palette as colours.
    text = json.loads(sheet.read_text())
    with Image.open(tmp_path / "s.png") as image:
        again = pixmoor.new_resource(text, image, resource.palette)
    assert again == made.read_bytes()
    with pytest.raises(pixmoor.DataError, match="kind"):
        pixmoor.new_resource({**text, "kind": "sprite"}, (tmp_path / "s.png").read_bytes())


# --- Pillow saves views and pictures ---------------------------------------------------------


def p_frame(width, height, seed, transparent, shifts=None):
    image = Image.new("P", (width, height))
    image.putdata([(seed + 7 * i) % 256 for i in range(width * height)])
    image.putpalette(bytes((3 * i + k) % 256 for i in range(256) for k in range(3)))
    image.info["transparency"] = transparent
    if shifts:
        image.info["x_shift"], image.info["y_shift"] = shifts
    return image


# name: (file suffix, save_all, frames as (width, height, seed, transparent, shifts))
PILLOW_SAVES = {
    "picture of one cell": (".p56", False, [(5, 3, 1, 9, None)]),
    "picture of three": (
        ".p56",
        True,
        [(5, 3, 1, 9, (2, -1)), (1, 1, 4, 0, None), (7, 2, 8, 3, None)],
    ),
    "view of one loop": (".v56", True, [(4, 4, 2, 5, (-3, 4)), (6, 2, 9, 5, (0, 0))]),
}


@pytest.mark.parametrize("case", PILLOW_SAVES)
def test_pillow_saves_what_opens_as_the_same_cells(tmp_path, case):
    import pixmoor.pil  # noqa: F401 (registers the formats)

    suffix, save_all, specs = PILLOW_SAVES[case]
    frames = [p_frame(*spec) for spec in specs]
    out = tmp_path / ("saved" + suffix)
    frames[0].save(out, save_all=save_all, append_images=frames[1:])
    resource = pixmoor.open(out)
    assert len(resource.loops) == 1
    assert [c.pixels for c in resource.loops[0]] == [f.tobytes() for f in frames]
    assert [(c.width, c.height, c.transparent) for c in resource.loops[0]] == [
        (w, h, t) for w, h, _, t, _ in specs
    ]
    assert [(c.x_shift, c.y_shift) for c in resource.loops[0]] == [s or (0, 0) for *_, s in specs]
    assert resource.palette_bytes == bytes(frames[0].getpalette())


def test_pillow_refuses_images_without_a_palette(tmp_path):
    import pixmoor.pil  # noqa: F401 (registers the formats)

    with pytest.raises(ValueError, match="convert it first"):
        Image.new("RGB", (3, 3)).save(tmp_path / "x.p56")
    other = p_frame(2, 2, 0, 0)
    other.putpalette(bytes(768))
    with pytest.raises(ValueError, match="first frame's palette"):
        p_frame(2, 2, 0, 0).save(tmp_path / "x.v56", save_all=True, append_images=[other])
