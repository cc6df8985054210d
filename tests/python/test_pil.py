"""Pillow opens views and pictures after `import pixmoor.pil`: frames, seeking, info, saving."""

import io
from builtins import open as builtins_open

import pytest
from PIL import Image, ImageSequence

import pixmoor
import pixmoor.pil  # noqa: F401  (registers the formats)
from conftest import SAMPLES, export, view_bytes

FILES = [
    ("samples", "walker.v56"),
    ("samples", "gems.p56"),
    ("fixtures", "moved.v56"),
    ("fixtures", "cells.p56"),
]


@pytest.fixture(params=FILES, ids=lambda f: f[1])
def path(request, fixtures):
    folder, name = request.param
    return (SAMPLES if folder == "samples" else fixtures) / name


def check_frame(frame, cell):
    """The frame holds the cell's pixels at info["cell_box"] and its transparent colour around."""
    left, top, right, bottom = frame.info["cell_box"]
    assert (right - left, bottom - top) == (cell.width, cell.height)
    assert frame.crop((left, top, right, bottom)).tobytes() == cell.pixels
    around = frame.copy()
    around.paste(cell.transparent, (left, top, right, bottom))
    assert around.tobytes() == bytes([cell.transparent]) * (frame.width * frame.height)


def test_frames_are_every_cell_in_loop_order_on_one_canvas(path):
    resource = pixmoor.open(path)
    cells = resource.cells()
    with Image.open(path) as image:
        assert (image.format, image.mode) == (resource.kind == "view" and "V56" or "P56", "P")
        assert image.n_frames == len(cells)
        boxes = []
        for number, frame in enumerate(ImageSequence.Iterator(image)):
            cell = cells[number]
            assert frame.tell() == number
            info = dict(frame.info)
            boxes.append(info.pop("cell_box"))
            assert info == {
                "loop": cell.loop,
                "cell": cell.index,
                "transparency": cell.transparent,
                "x_shift": cell.x_shift,
                "y_shift": cell.y_shift,
                "duration": 100,
                "disposal": 2,
            }
            assert frame.size == image.size
            check_frame(frame, cell)
            assert bytes(frame.getpalette()) == resource.palette_bytes
        assert number == len(cells) - 1
    # The canvas is the smallest that holds every cell that has pixels.
    boxes = [b for b, c in zip(boxes, cells) if c.width and c.height]
    assert (min(b[0] for b in boxes), min(b[1] for b in boxes)) == (0, 0)
    assert (max(b[2] for b in boxes), max(b[3] for b in boxes)) == image.size


def test_seek_goes_back_and_forth_and_stops_at_the_end(path):
    cells = pixmoor.open(path).cells()
    with Image.open(path) as image:
        for number in [len(cells) - 1, 0, len(cells) // 2]:
            image.seek(number)
            assert image.tell() == number
            check_frame(image, cells[number])
        with pytest.raises(EOFError):
            image.seek(len(cells))


def test_saved_png_has_the_pixels_palette_and_transparent_colour(path, tmp_path):
    resource = pixmoor.open(path)
    cell = resource.cells()[-1]
    with Image.open(path) as image:
        image.seek(image.n_frames - 1)
        image.save(tmp_path / "cell.png")
        pixels = image.tobytes()
    with Image.open(tmp_path / "cell.png") as png:
        assert png.mode == "P"
        assert png.tobytes() == pixels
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


def test_streams_without_a_name_are_read_by_their_records():
    # Each is taken once no format of Pillow's has claimed it, the standalone one with its
    # prefix found. (A picture that Pillow's TGA reader claims stays a TGA, as without the
    # import: samples/gems.p56 is one.)
    for name, kind, frames in (
        ("walker.v56", "V56", 8),
        ("tiles.p56", "P56", 3),
        ("standalone/balls.v56", "V56", 17),
    ):
        data = (SAMPLES / name).read_bytes()
        for formats in (None, [kind]):
            with Image.open(io.BytesIO(data), formats=formats) as image:
                assert (image.format, image.n_frames) == (kind, frames), (name, formats)


def test_streams_without_a_name_need_their_whole_structure(fixtures, tmp_path):
    # moved.v56 reads as a view, but one cell's compression (0x01) is none of ours: by its name
    # it is a view, without one it is not plainly one.
    data = (fixtures / "moved.v56").read_bytes()
    with Image.open(fixtures / "moved.v56") as image:
        assert image.format == "V56"
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(io.BytesIO(data), formats=["V56", "P56"])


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


@pytest.mark.parametrize(
    "name, data, text",
    [
        ("short.v56", b"\x00" * 14, "View header lies outside the file data"),
        ("empty.v56", view_bytes(4, 4, loops=0), "The view has no loops"),
        ("no-cells.v56", view_bytes(4, 4, cells=0), "The loop has no cells"),
    ],
)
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


def test_a_file_object_is_taken_by_its_name(path, tmp_path):
    with builtins_open(path, "rb") as stream, Image.open(stream) as image:
        assert image.n_frames == len(pixmoor.open(path).cells())
    # The same bytes under another name are not ours (Pillow's TGA reader may take them).
    other = tmp_path / "cells.bin"
    other.write_bytes(path.read_bytes())
    with builtins_open(other, "rb") as stream:
        try:
            with Image.open(stream) as image:
                assert image.format not in ("V56", "P56")
        except Image.UnidentifiedImageError:
            pass


def seen_frames(gif):
    """What a GIF shows over time: each picture as RGBA pixels (every fully transparent pixel
    alike) with how long it stays. Pillow's saver writes two equal frames in a row as one of
    both durations, which shows the same."""
    with Image.open(io.BytesIO(gif)) as image:
        frames = []
        for frame in ImageSequence.Iterator(image):
            rgba = frame.convert("RGBA")
            pixels = bytes(b for p in rgba.getdata() for b in (p if p[3] else (0, 0, 0, 0)))
            if frames and frames[-1][:2] == [rgba.size, pixels]:
                frames[-1][2] += frame.info["duration"]
            else:
                frames.append([rgba.size, pixels, frame.info["duration"]])
        return frames


# (folder, file, loop): views' loops of cells of several sizes and shifts, with cells of no
# pixels, and pictures (one loop). The fixtures' palettes repeat black, the transparent colour's
# too: Pillow's optimizer would merge those entries, so they are saved with optimize=False.
LOOPS = [
    ("samples", "walker.v56", 0),
    ("samples", "walker.v56", 1),
    ("samples", "balls.v56", 1),
    ("samples", "flag.v56", 0),
    ("samples", "gems.p56", 0),
    ("fixtures", "moved.v56", 0),
    ("fixtures", "moved.v56", 1),
    ("fixtures", "moved.v56", 3),
    ("fixtures", "cells.p56", 0),
]


@pytest.mark.parametrize(
    "folder, name, loop", LOOPS, ids=[f"{name}-{loop}" for _, name, loop in LOOPS]
)
def test_one_loop_saved_as_gif_shows_the_exporters_frames(fixtures, tmp_path, folder, name, loop):
    path = (SAMPLES if folder == "samples" else fixtures) / name
    exported = tmp_path / "exported.gif"
    export("--loop", loop, "--transparent", "-o", exported, path)
    with Image.open(path) as image:
        image.select_loop(loop)
        assert image.n_frames == len(pixmoor.open(path).loops[loop])
        saved = io.BytesIO()
        image.save(saved, "GIF", save_all=True, optimize=folder == "samples")
    assert seen_frames(saved.getvalue()) == seen_frames(exported.read_bytes())


def test_select_loop_keeps_one_loops_frames_and_goes_back_to_all(fixtures):
    resource = pixmoor.open(fixtures / "moved.v56")
    with Image.open(fixtures / "moved.v56") as image:
        everything = image.size
        image.select_loop(1)
        assert [image.n_frames, image.tell(), image.info["loop"]] == [3, 0, 1]
        image.seek(2)
        check_frame(image, resource.loops[1][2])
        with pytest.raises(ValueError, match="no cells in loop 2"):
            image.select_loop(2)
        image.select_loop(None)
        assert (image.n_frames, image.size) == (len(resource.cells()), everything)
