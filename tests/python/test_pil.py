"""Pillow opens views and pictures after `import pixmoor.pil`: frames, seeking, info, saving."""

import io

import pytest
from PIL import Image, ImageSequence

import pixmoor
import pixmoor.pil  # noqa: F401  (registers the formats)
from conftest import SAMPLES, view_bytes

FILES = [("samples", "walker.v56"), ("samples", "gems.p56"), ("fixtures", "cells.v56"),
         ("fixtures", "cells.p56")]


@pytest.fixture(params=FILES, ids=lambda f: f[1])
def path(request, fixtures):
    folder, name = request.param
    return (SAMPLES if folder == "samples" else fixtures) / name


def frame_pixels(cell):
    # A cell of no pixels is a 1 x 1 frame of its transparent colour.
    if cell.width and cell.height:
        return (cell.width, cell.height), cell.pixels
    return (1, 1), bytes([cell.transparent])


def test_frames_are_every_cell_in_loop_order(path):
    resource = pixmoor.open(path)
    cells = resource.cells()
    with Image.open(path) as image:
        assert (image.format, image.mode) == (resource.kind == "view" and "V56" or "P56", "P")
        assert image.n_frames == len(cells)
        for number, frame in enumerate(ImageSequence.Iterator(image)):
            cell = cells[number]
            assert frame.tell() == number
            assert frame.info == {"loop": cell.loop, "cell": cell.index,
                                  "transparency": cell.transparent, "x_shift": cell.x_shift,
                                  "y_shift": cell.y_shift}
            size, pixels = frame_pixels(cell)
            assert frame.size == size
            assert frame.tobytes() == pixels
            assert bytes(frame.getpalette()) == resource.palette_bytes
        assert number == len(cells) - 1


def test_seek_goes_back_and_forth_and_stops_at_the_end(path):
    cells = pixmoor.open(path).cells()
    with Image.open(path) as image:
        for number in [len(cells) - 1, 0, len(cells) // 2]:
            image.seek(number)
            assert image.tell() == number
            assert image.tobytes() == frame_pixels(cells[number])[1]
        with pytest.raises(EOFError):
            image.seek(len(cells))


def test_saved_png_has_the_pixels_palette_and_transparent_colour(path, tmp_path):
    resource = pixmoor.open(path)
    cell = resource.cells()[-1]
    with Image.open(path) as image:
        image.seek(image.n_frames - 1)
        image.save(tmp_path / "cell.png")
    with Image.open(tmp_path / "cell.png") as png:
        assert png.mode == "P"
        assert png.tobytes() == frame_pixels(cell)[1]
        assert bytes(png.getpalette()) == resource.palette_bytes
        assert png.info["transparency"] == cell.transparent


def test_opening_reads_records_and_loading_decodes(tmp_path):
    # The cell is above the cell limit: its record opens, its pixels are refused on load.
    path = tmp_path / "large.v56"
    path.write_bytes(view_bytes(9000, 8000))
    with Image.open(path) as image:
        assert image.size == (9000, 8000)
        with pytest.raises(pixmoor.DataError, match=r"^Cell too large to show \(9000 × 8000\)$"):
            image.load()


def test_streams_without_a_name_are_read_by_their_records(fixtures):
    view = (fixtures / "cells.v56").read_bytes()
    picture = (fixtures / "cells.p56").read_bytes()
    with Image.open(io.BytesIO(view)) as image:
        assert (image.format, image.n_frames) == ("V56", 8)
    with Image.open(io.BytesIO(picture), formats=["P56"]) as image:
        assert (image.format, image.n_frames) == ("P56", 3)


def test_other_formats_are_left_to_pillow(tmp_path):
    Image.new("P", (20, 20), 3).save(tmp_path / "plain.png")
    with Image.open(tmp_path / "plain.png") as image:
        assert image.format == "PNG"
    with Image.open(io.BytesIO((tmp_path / "plain.png").read_bytes())) as image:
        assert image.format == "PNG"
    # Records that read as a view do not make a view of a file named otherwise.
    (tmp_path / "cells.bin").write_bytes(view_bytes(4, 4, cell_record_size=0, pixels=b"\xff" * 16))
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(tmp_path / "cells.bin")


@pytest.mark.parametrize("name, data, text", [
    ("short.v56", b"\x00" * 14, "View header lies outside the file data"),
    ("empty.v56", view_bytes(4, 4, loops=0), "The view has no loops"),
    ("no-cells.v56", view_bytes(4, 4, cells=0), "The loop has no cells"),
])
def test_a_broken_file_by_our_name_raises_the_programs_text(tmp_path, name, data, text):
    (tmp_path / name).write_bytes(data)
    with pytest.raises(pixmoor.DataError) as raised:
        Image.open(tmp_path / name)
    assert str(raised.value) == text


def test_a_file_pillow_opened_is_closed_once_a_frame_is_loaded(path):
    # Every frame comes from the bytes read at open, so the file need not stay open.
    image = Image.open(path)
    frames = [frame.copy() for frame in ImageSequence.Iterator(image)]
    assert image._fp.closed and len(frames) == image.n_frames
    image.seek(0)
    assert image.tobytes() == frames[0].tobytes()
