"""Loops gain and lose cells from Python (loop.append, del loop[i]) under the importer's rules
for records, held until to_bytes(); and what the module shows of a resource with edits is what
to_bytes() writes, cells that share a record, their data or a cell table included."""

import gc
import json
import struct
import weakref

import numpy
import pytest
from PIL import Image, ImageDraw

import pixmoor
from conftest import export, view_bytes
from test_edit import IMPORT_FIXTURES, opened

# Cells added and removed by name are no news: the importer's warnings of them are not given.
pytestmark = pytest.mark.filterwarnings("error")


def record(cell):
    return (cell.width, cell.height, cell.x_shift, cell.y_shift, cell.transparent)


def shown(resource):
    """Everything the module shows of the cells: records, compression and pixels."""
    return [[(*record(c), c.compression, c.pixels) for c in loop] for loop in resource.loops]


def reopened(resource):
    return pixmoor.open_bytes(resource.to_bytes(), resource.kind, standalone=resource.standalone)


def check_shown_is_written(resource):
    assert shown(resource) == shown(reopened(resource))


def info(path, standalone):
    """pixmoor-export --info of a file: per loop (a picture's cells as one), each cell's record
    values."""
    flags = ["--standalone"] if standalone else []
    text = json.loads(export("--info", *flags, path))
    loops = (
        [loop["cellList"] for loop in text["loopList"]]
        if "loopList" in text
        else [text["cellList"]]
    )
    return [
        [(c["width"], c["height"], c["xShift"], c["yShift"], c["transparent"]) for c in cells]
        for cells in loops
    ]


# --- appending and deleting -----------------------------------------------------------------


def drawn_image(resource, size, mode):
    """An image of size in the palette's colours: a frame of entry 200, a dot of entry 42 and
    transparent pixels inside, in the mode given."""
    width, height = size
    image = Image.new("P", size, 200)
    image.putpalette(resource.palette_bytes)
    draw = ImageDraw.Draw(image)
    draw.rectangle((1, 1, width - 2, height - 2), fill=7)
    draw.point((2, 2), fill=42)
    image.info["transparency"] = 7
    return image if mode == "P" else image.convert(mode)


def expected_pixels(size, transparent):
    width, height = size
    pixels = bytearray([200]) * (width * height)
    for y in range(1, height - 1):
        pixels[y * width + 1 : y * width + width - 1] = bytes([transparent]) * (width - 2)
    pixels[2 * width + 2] = 42
    return bytes(pixels)


# name: (the mode of the image appended to the last loop, or an array; the shifts given)
APPENDS = {
    "an indexed image": ("P", None),
    "an RGBA image, shifts given": ("RGBA", (-5, 12)),
    "an array of indexes": ("array", (0, -1)),
}
# name: (the index or slice deleted from the last loop; the cells left of those before)
DELETES = {
    "the first": (0, lambda cells: cells[1:]),
    "the middle, by a negative index": (-2, lambda cells: cells[:-2] + cells[-1:]),
    "the last": (-1, lambda cells: cells[:-1]),
    "all, by a slice": (slice(None), lambda cells: []),
    "every other, by a slice": (slice(None, None, 2), lambda cells: cells[1::2]),
}


def check_written(resource, path, tmp_path):
    """The resource as saved reads back, with the module and pixmoor-export --info, as it is
    shown."""
    check_shown_is_written(resource)
    out = tmp_path / ("out" + path.suffix)
    resource.save(out)
    assert info(out, resource.standalone) == [[c[:5] for c in loop] for loop in shown(resource)]


@pytest.mark.parametrize("how", APPENDS)
@pytest.mark.parametrize("name", IMPORT_FIXTURES)
def test_appended_cell_is_written_and_deleting_it_gives_the_original_back(
    import_fixtures, tmp_path, name, how
):
    path = import_fixtures / name
    original = path.read_bytes()
    resource = opened(path, IMPORT_FIXTURES[name])
    before = shown(resource)
    loop = resource.loops[-1]
    last = loop[-1]
    mode, shifts = APPENDS[how]
    size = (14, 7)  # wider than any cell: the header's maximum width grows
    if mode == "array":
        image = numpy.frombuffer(expected_pixels(size, 7), dtype=numpy.uint8).reshape(7, 14)
    else:
        image = drawn_image(resource, size, mode)

    loop.append(image, shifts=shifts)

    new = (*size, *(shifts or (0, 0)), last.transparent, last.compression)
    assert len(loop) == len(before[-1]) + 1
    assert shown(resource)[:-1] == before[:-1]
    assert shown(resource)[-1] == before[-1] + [(*new, expected_pixels(size, last.transparent))]
    assert [cell.index for cell in loop] == list(range(len(loop)))
    assert (resource.max_width, resource.max_height) == (14, 7)
    check_written(resource, path, tmp_path)

    del loop[-1]
    assert shown(resource) == before
    assert resource.to_bytes() == original


@pytest.mark.parametrize("which", DELETES)
@pytest.mark.parametrize("name", IMPORT_FIXTURES)
def test_deleted_cells_go_and_those_after_move_up(import_fixtures, tmp_path, name, which):
    path = import_fixtures / name
    resource = opened(path, IMPORT_FIXTURES[name])
    before = shown(resource)
    index, left = DELETES[which]
    loop = resource.loops[-1]
    first = loop[0]

    del loop[index]

    assert shown(resource) == before[:-1] + [left(before[-1])]
    assert len(loop) == len(left(before[-1]))
    check_written(resource, path, tmp_path)
    if loop:
        # A cell stands for its place: the first place shows what is there now.
        assert first.pixels == loop[0].pixels == left(before[-1])[0][-1]


def test_cells_added_and_removed_together_and_undone(import_fixtures):
    path = import_fixtures / "rle-rows.v56"
    resource = pixmoor.open(path)
    before = shown(resource)
    loop = resource.loops[0]
    for size in ((3, 3), (5, 2), (1, 1)):
        loop.append(numpy.full(size[::-1], 42, dtype=numpy.uint8))
    del loop[1]
    resource.loops[1][0].x_shift = 9
    check_shown_is_written(resource)
    assert [record(c)[:2] for c in loop] == [(9, 4), (3, 3), (5, 2), (1, 1)]
    del loop[1:]
    assert len(loop) == 1
    loop.append(drawn_image(resource, (12, 5), "P"), shifts=(4, -1))
    check_shown_is_written(resource)
    # Putting back what was there by hand: only what differs from the file read is written.
    original_second = before[0][1]
    loop[1].replace(numpy.frombuffer(original_second[-1], dtype=numpy.uint8).reshape(5, 12))
    resource.loops[1][0].x_shift = before[1][0][2]
    assert shown(resource) == before
    assert resource.to_bytes() == path.read_bytes()


# --- errors ----------------------------------------------------------------------------------


# name: (a wrong call on a loop of three cells, given a colour not in the palette; the error
# and its text)
WRONG = {
    "a mode without colours": (
        lambda loop, colour: loop.append(Image.new("1", (2, 2))),
        ValueError,
        "convert it",
    ),
    "CMYK": (
        lambda loop, colour: loop.append(Image.new("CMYK", (2, 2))),
        ValueError,
        "convert it",
    ),
    "an array of another dtype": (
        lambda loop, colour: loop.append(numpy.zeros((2, 2), dtype=numpy.int32)),
        ValueError,
        "uint8",
    ),
    "a 3-D array": (
        lambda loop, colour: loop.append(numpy.zeros((2, 2, 3), dtype=numpy.uint8)),
        ValueError,
        "2-D",
    ),
    "a colour not in the palette": (
        lambda loop, colour: loop.append(Image.new("RGB", (2, 2), colour)),
        pixmoor.DataError,
        r"loop 1, cell 3: 4 pixels of colours not in the palette, the first at \(0, 0\)",
    ),
    "a shift out of range": (
        lambda loop, colour: loop.append(numpy.zeros((1, 1), numpy.uint8), shifts=(40000, 0)),
        ValueError,
        "-32768 to 32767",
    ),
    "an index past the end": (lambda loop, colour: loop.__delitem__(3), IndexError, "range"),
    "a negative index before the start": (
        lambda loop, colour: loop.__delitem__(-4),
        IndexError,
        "range",
    ),
    "an index that is not a number": (
        lambda loop, colour: loop.__delitem__("0"),
        TypeError,
        "integer",
    ),
    "insert": (lambda loop, colour: loop.insert(0, loop[1]), TypeError, "append"),
    "pop": (lambda loop, colour: loop.pop(), TypeError, "append"),
    "setting a place": (lambda loop, colour: loop.__setitem__(0, loop[1]), TypeError, "append"),
    "extending": (lambda loop, colour: loop.__iadd__([loop[0]]), TypeError, "append"),
}


@pytest.mark.parametrize("case", WRONG)
def test_wrong_appends_and_deletes_change_nothing(import_fixtures, case):
    path = import_fixtures / "raw.v56"
    resource = pixmoor.open(path)
    loop = resource.loops[1]
    call, error, text = WRONG[case]
    colour = next((r, 1, 2) for r in range(256) if (r, 1, 2) not in set(resource.palette))
    with pytest.raises(error, match=text):
        call(loop, colour)
    assert len(loop) == 3
    assert resource.to_bytes() == path.read_bytes()


def test_an_empty_loop_has_nothing_to_delete(fixtures):
    resource = pixmoor.open(fixtures / "cells.v56")
    empty = resource.loops[2]
    assert len(empty) == 0
    for index in (0, -1):
        with pytest.raises(IndexError):
            del empty[index]
    del empty[:]  # an empty slice removes nothing
    assert resource.to_bytes() == (fixtures / "cells.v56").read_bytes()


def test_a_cell_whose_place_is_gone_says_so(import_fixtures):
    resource = pixmoor.open(import_fixtures / "raw.v56")
    last = resource.loops[1][2]
    del resource.loops[1][0]
    for read in (lambda: last.width, lambda: last.pixels, lambda: last.to_numpy()):
        with pytest.raises(IndexError, match="loop 1, cell 2 is no longer in the resource"):
            read()
    with pytest.raises(IndexError):
        last.replace(numpy.zeros((1, 1), dtype=numpy.uint8))


def test_a_view_loop_holds_at_most_255_cells(import_fixtures):
    resource = pixmoor.open(import_fixtures / "raw.v56")
    loop = resource.loops[0]
    dot = numpy.zeros((1, 1), dtype=numpy.uint8)
    while len(loop) < 255:
        loop.append(dot)
    written = resource.to_bytes()
    with pytest.raises(pixmoor.DataError, match="A loop holds at most 255 cells"):
        loop.append(dot)
    assert len(loop) == 255
    assert resource.to_bytes() == written
    assert len(pixmoor.open_bytes(written, "view").loops[0]) == 255


def test_a_cell_record_too_small_to_copy_is_refused(import_fixtures):
    # Every cell of this view is on the same record bytes (a record size of 0).
    data = view_bytes(4, 2, cells=2, cell_record_size=0, pixels=bytes(8))
    resource = pixmoor.open_bytes(data, "view")
    with pytest.raises(pixmoor.DataError, match="record"):
        resource.loops[0].append(numpy.zeros((1, 1), dtype=numpy.uint8))
    assert resource.to_bytes() == data


# --- cells that are one to the writer ----------------------------------------------------------


def loop_record(data, loop):
    loop_table = struct.unpack_from("<H", data, 0)[0] + 2
    return loop_table + loop * data[12]


def cell_record(data, loop, cell):
    table = struct.unpack_from("<I", data, loop_record(data, loop) + 12)[0]
    return table + cell * data[13]


def one_cell_table(raw):
    """raw.v56 with loop 1 on loop 0's cell table (two cells): a loop mirrored by sharing."""
    data = bytearray(raw)
    data[loop_record(data, 1) + 2] = 2
    struct.pack_into("<I", data, loop_record(data, 1) + 12, cell_record(data, 0, 0))
    return bytes(data)


def one_data(raw):
    """raw.v56 with loop 0's second record of the first one's size and on its pixels, its shifts
    its own."""
    data = bytearray(raw)
    first, second = cell_record(data, 0, 0), cell_record(data, 0, 1)
    data[second : second + 4] = data[first : first + 4]
    data[second + 24 : second + 28] = data[first + 24 : first + 28]
    return bytes(data)


# name: (the file from raw.v56's bytes, the place edited, the place that shows it too)
SHARING = {
    "one record": (
        lambda raw: view_bytes(4, 2, cells=2, cell_record_size=0, pixels=bytes(8)),
        (0, 0),
        (0, 1),
    ),
    "one cell table": (one_cell_table, (0, 1), (1, 1)),
    "one data": (one_data, (0, 0), (0, 1)),
}


@pytest.mark.parametrize("case", SHARING)
def test_cells_that_are_one_show_an_edit_of_either_at_once(import_fixtures, case):
    make, (loop, cell), (other_loop, other_cell) = SHARING[case]
    resource = pixmoor.open_bytes(make((import_fixtures / "raw.v56").read_bytes()), "view")
    edited, other = resource.loops[loop][cell], resource.loops[other_loop][other_cell]
    assert other.pixels == edited.pixels  # decoded once, kept
    shape = (edited.height, edited.width)
    first = numpy.arange(edited.width * edited.height, dtype=numpy.uint8).reshape(shape)

    edited.replace(first)
    assert other.pixels == first.tobytes()
    check_shown_is_written(resource)
    written = resource.to_bytes()
    other.replace(first)  # the same image through the other place: the same one edit
    assert resource.to_bytes() == written

    # An edit through the other place is the one edit of both: the last one made.
    second = numpy.full(shape, 42, dtype=numpy.uint8)
    other.replace(second)
    assert edited.pixels == other.pixels == second.tobytes()
    check_shown_is_written(resource)
    other.y_shift = -3
    assert other.y_shift == -3
    assert edited.pixels == second.tobytes()
    check_shown_is_written(resource)


def test_loops_sharing_cells_gain_and_lose_them_together(import_fixtures):
    raw = (import_fixtures / "raw.v56").read_bytes()
    data = one_cell_table(raw)
    resource = pixmoor.open_bytes(data, "view")
    base, mirror = resource.loops
    before = shown(resource)
    mirror[0].replace(numpy.full((4, 9), 42, dtype=numpy.uint8))
    del base[0]
    assert len(base) == len(mirror) == 1
    assert shown(resource)[0] == shown(resource)[1] == [before[0][1]]
    mirror.append(numpy.full((2, 2), 9, dtype=numpy.uint8))
    assert len(base) == len(mirror) == 2
    assert base[1].pixels == bytes([9]) * 4
    check_shown_is_written(resource)
    del mirror[-1]
    base.append(
        numpy.frombuffer(before[0][0][-1], dtype=numpy.uint8).reshape(4, 9),
        shifts=before[0][0][2:4],
    )
    del base[0]
    base.append(
        numpy.frombuffer(before[0][1][-1], dtype=numpy.uint8).reshape(5, 12),
        shifts=before[0][1][2:4],
    )
    assert shown(resource) == before
    assert resource.to_bytes() == data


def test_a_resource_goes_when_its_last_reference_does(import_fixtures):
    """Loops refer to their resource without keeping it: a cycle would keep each resource and the
    pixels it holds until the cyclic collector ran, so that opening file after file grew the heap
    and mapped it afresh (three times the time of a touch of a large cell)."""
    resource = opened(import_fixtures / "rle.v56", False)
    loop = resource.loops[-1]
    assert len(loop[0].pixels) > 0
    gone = weakref.ref(resource)
    gc.disable()
    try:
        del resource
        assert gone() is None, "the resource lived on after its last reference went"
    finally:
        gc.enable()
    # A loop kept after its resource went still edits the file it was read from.
    count = len(loop)
    loop.append(numpy.zeros((2, 3), dtype=numpy.uint8))
    assert len(loop) == count + 1
    del loop[-1]
    assert len(loop) == count


def test_cells_are_made_by_their_resource_only(import_fixtures):
    """A cell keeps what it reads from (its resource may go first), goes with its last reference
    and may be referred to weakly; Python cannot make one."""
    resource = opened(import_fixtures / "rle.v56", False)
    cell = resource.loops[-1][0]
    expected = (record(cell), cell.pixels)
    del resource
    gc.collect()
    assert (record(cell), cell.pixels) == expected
    gone = weakref.ref(cell)
    del cell
    assert gone() is None, "the cell lived on after its last reference went"
    with pytest.raises(TypeError, match="cannot create"):
        pixmoor.Cell()
