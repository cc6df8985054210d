"""Views (.v56) and pictures (.p56) from Python, read by the same core as the Pixmoor window and
pixmoor-export: the same numbers, the same pixels, the same colours.

    import pixmoor
    view = pixmoor.open("walker.v56")
    for loop in view.loops:
        for cell in loop:
            print(loop.base_loop, cell.width, cell.height, len(cell.pixels))

``import pixmoor.pil`` lets Pillow open these files as well.
"""

import collections
import os

from . import _pixmoor
from ._errors import DataError, Error, FileError

__all__ = [
    "open",
    "open_bytes",
    "kind_of",
    "place_on_canvas",
    "Resource",
    "Loop",
    "Cell",
    "Canvas",
    "Error",
    "DataError",
    "FileError",
    "DEFAULT_MAX_PIXELS",
    "DEFAULT_MAX_FILE_SIZE",
]

#: The version of Pixmoor this package belongs to, the same as ``pixmoor-export --version``.
__version__ = _pixmoor.__version__

#: Cells of more pixels are refused, as pixmoor-export --max-pixels refuses them: 8192 x 8192.
DEFAULT_MAX_PIXELS = _pixmoor.DEFAULT_MAX_PIXELS
#: Files, bytes and streams of more bytes are refused before they are read, as pixmoor-export
#: --max-file-size refuses them: 128 MiB.
DEFAULT_MAX_FILE_SIZE = _pixmoor.DEFAULT_MAX_FILE_SIZE

_KINDS = ("view", "picture")


Cell = _pixmoor.Cell
Cell.__module__ = "pixmoor"


def _to_pil(self):
    """A Pillow image of mode "P" with the palette in force and the transparent colour as
    ``info["transparency"]``."""
    from PIL import Image

    size = (self.width, self.height)
    pixels = self.pixels
    # The image shares the bytes, which cannot change: Pillow copies them before the image is
    # first changed. Pillow makes images of no pixels, but cannot fill one from bytes.
    image = (
        Image.frombuffer("P", size, pixels, "raw", "P", 0, 1) if pixels else Image.new("P", size)
    )
    image.putpalette(self._palette_bytes, "RGB")
    image.info["transparency"] = self.transparent
    return image


def _to_numpy(self):
    """A new ``uint8`` array of shape (height, width) holding the palette indexes."""
    import numpy

    # The array holds a bytearray of its own: the pixels are decoded into it, or copied once
    # from those kept.
    pixels = self._pixels_to_change()
    return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(self.height, self.width)


def _cell_repr(self):
    return (
        f"<pixmoor.Cell loop={self.loop} index={self.index} {self.width}x{self.height} "
        f"shift=({self.x_shift}, {self.y_shift}) transparent={self.transparent} "
        f"compression={self.compression:#04x}>"
    )


# The cells are the extension's own objects (no Python work per cell); these conversions are
# written in Python on top of them.
Cell.to_pil, Cell.to_numpy, Cell.__repr__ = _to_pil, _to_numpy, _cell_repr


class Loop(list):
    """The cells of one loop, in order. ``base_loop`` and ``mirrored`` are the loop record's
    bytes, None for the one loop of a picture."""

    #: The loop record's base loop byte; None for a picture.
    base_loop = None
    #: The loop record's mirrored byte; None for a picture.
    mirrored = None

    def __init__(self, cells, base_loop, mirrored):
        super().__init__(cells)
        self.base_loop = base_loop
        self.mirrored = mirrored

    def __repr__(self):
        return (
            f"<pixmoor.Loop base_loop={self.base_loop} mirrored={self.mirrored} cells={len(self)}>"
        )


class Canvas(collections.namedtuple("Canvas", "width height places")):
    """The canvas that cells share in pixmoor-export's animations: its ``width`` and ``height``
    and, for each cell, the ``(left, top)`` of its top-left corner on it."""


def place_on_canvas(cells):
    """Places cells on one canvas as pixmoor-export's GIF places them: each cell's bottom centre
    (column width // 2, just below its last row) on the same point, moved right by its x shift
    and down by its y shift; the canvas is the smallest that holds every cell (1 x 1 when none
    has pixels; a cell of no pixels sits at (0, 0)). Returns a Canvas."""
    width, height, places = _pixmoor.place_cells(
        [(c.width, c.height, c.x_shift, c.y_shift) for c in cells]
    )
    return Canvas(width, height, places)


class Resource:
    """An opened view or picture: ``kind`` ("view" or "picture"), ``palette`` (the 256 colours
    in force as (r, g, b) tuples), ``loops`` (a picture has one), the header's ``max_width`` and
    ``max_height``, ``standalone``: whether the standalone prefix was skipped, and
    ``palette_warnings``: for each palette file and for the resource's own palette block that
    ended early, (file name or None for bytes, the warning pixmoor-export gives), in the order
    they were applied."""

    def __init__(self, opened):
        self._opened = opened
        self.kind = opened.kind
        self.standalone = opened.standalone
        self.max_width, self.max_height = opened.max_size
        self._palette_rgb = opened.palette_rgb()
        self.palette_warnings = [(_name_of(name), text) for name, text in opened.palette_warnings()]
        self.loops = [
            Loop(cells, base_loop, mirrored) for base_loop, mirrored, cells in opened.loops()
        ]

    @property
    def palette(self):
        """The 256 colours in force as (r, g, b) tuples."""
        rgb = self._palette_rgb
        return [tuple(rgb[i : i + 3]) for i in range(0, 768, 3)]

    @property
    def palette_bytes(self):
        """The 256 colours in force as 768 bytes of red, green, blue."""
        return self._palette_rgb

    def cells(self):
        """Every cell of every loop, in loop order."""
        return [cell for loop in self.loops for cell in loop]

    def require_cells(self):
        """Raises DataError saying why when the resource has no cell to show ("The view has no
        loops", "The loop has no cells", "The picture has no cells")."""
        self._opened.require_cells()

    def well_formed(self):
        """Whether the whole header and record structure is that of a view or picture beyond
        what reading needs: records as large as their fields, every record and every cell's
        pixel data inside the file, known compressions, and at least one cell. Bytes of another
        kind that happen to read as records rarely pass."""
        return self._opened.plainly_ours()

    # The exporter's writers: each returns the bytes pixmoor-export writes for the same file and
    # options, with the same errors; max_pixels is the --max-pixels the resource was opened with.

    def export_cell(self, loop=0, cell=0, format="png", scale=1, transparent=False):
        """The cell as ``pixmoor-export --loop LOOP --cell CELL [--scale N] [--transparent]
        -o OUT.png`` (or ``OUT.bmp`` with format "bmp": the bitmap the window shows, never
        scaled or keyed) writes it. Indexes past the end select the last one."""
        if format not in ("png", "bmp"):
            raise ValueError(f'format must be "png" or "bmp", not {format!r}')
        return self._opened.export_cell(
            _index(loop), _index(cell), format, _scale(scale), bool(transparent)
        )

    def export_gif(self, loop=0, scale=1, transparent=False, delay=100):
        """The loop (a picture's cells) as an animated GIF, as ``pixmoor-export --loop LOOP
        [--scale N] [--transparent] [--delay MS] -o OUT.gif`` writes it."""
        if not isinstance(delay, int) or not 0 <= delay <= 655350:
            raise ValueError(f"delay must be 0 to 655350 milliseconds, not {delay!r}")
        return self._opened.export_gif(_index(loop), _scale(scale), bool(transparent), delay)

    def export_sheet(self, image_name="sheet.png", scale=1, transparent=False):
        """Every cell on one sheet as ``pixmoor-export --sheet IMAGE_NAME [--scale N]
        [--transparent]`` writes it: the PNG's bytes and its JSON text, which names the image
        ``image_name``."""
        return self._opened.export_sheet(os.fsdecode(image_name), _scale(scale), bool(transparent))

    def export_palette(self, format, name="palette"):
        """The 256 colours in force as ``pixmoor-export --palette-out NAME.FORMAT`` writes them:
        format "gpl" (GIMP palette, which names itself ``name``), "act" (Adobe colour table),
        "jasc" (JASC-PAL) or "json"."""
        if format not in ("gpl", "act", "jasc", "json"):
            raise ValueError(f'format must be "gpl", "act", "jasc" or "json", not {format!r}')
        return self._opened.export_palette(f"{os.fsdecode(name)}.{format}")

    def export_thumbnail(self, size):
        """The first cell as ``pixmoor-export --thumbnail SIZE`` writes it: an indexed PNG of at
        most SIZE x SIZE pixels (1 to 4096)."""
        if not isinstance(size, int) or not 1 <= size <= 4096:
            raise ValueError(f"size must be 1 to 4096, not {size!r}")
        return self._opened.export_thumbnail(size)

    def __repr__(self):
        return f"<pixmoor.Resource {self.kind} loops={len(self.loops)}>"


def _name_of(name):
    return os.fsdecode(name) if name else None


def _index(value):
    if not isinstance(value, int) or value < 0:
        raise ValueError(f"a loop or cell index must be a whole number from 0, not {value!r}")
    return min(value, 2**31 - 1)


def _scale(value):
    if not isinstance(value, int) or not 1 <= value <= 16:
        raise ValueError(f"scale must be 1 to 16, not {value!r}")
    return value


def _name(path):
    """A file name as bytes, from str, bytes or os.PathLike; NUL refused as open() refuses it."""
    name = os.fsencode(os.fspath(path))
    if b"\0" in name:
        raise ValueError("embedded null byte")
    return name


def _palette_sources(palettes):
    """Each palette file as (True, its name) or, given as bytes, (False, its contents)."""
    if isinstance(palettes, (str, bytes, os.PathLike)):
        raise TypeError("palettes must be a sequence of palette files, not one")
    return [
        (False, bytes(p)) if isinstance(p, (bytes, bytearray, memoryview)) else (True, _name(p))
        for p in palettes
    ]


def _check_options(kind, standalone, max_pixels, max_file_size):
    if kind not in _KINDS:
        raise ValueError(f'kind must be "view" or "picture", not {kind!r}')
    if standalone not in (None, True, False):
        raise ValueError(f"standalone must be None, True or False, not {standalone!r}")
    for name, value in (("max_pixels", max_pixels), ("max_file_size", max_file_size)):
        if not isinstance(value, int) or isinstance(value, bool) or value <= 0:
            raise ValueError(f"{name} must be a positive whole number, not {value!r}")


def kind_of(name):
    """ "view" for a file name (str, bytes or os.PathLike) ending in .v56, "picture" for .p56,
    in any case; None for any other name."""
    return _pixmoor.kind_from_file_name(_name(name))


def _kind_by_name(name, kind):
    if kind is not None:
        return kind
    kind = None if name is None else kind_of(name)
    if kind is None:
        raise ValueError(
            "Cannot tell a view from a picture by this name: " 'use kind="view" or kind="picture"'
        )
    return kind


def _stream_name(stream):
    """The file name of a stream, where it has one (a file opened by name), else None."""
    name = getattr(stream, "name", None)
    return _name(name) if isinstance(name, (str, bytes, os.PathLike)) else None


def open(
    file,
    kind=None,
    standalone=None,
    palettes=(),
    max_pixels=DEFAULT_MAX_PIXELS,
    max_file_size=DEFAULT_MAX_FILE_SIZE,
):
    """Opens a view or picture: ``file`` is a file name (str, bytes or os.PathLike) or a binary
    file object, read from its start. ``kind`` is "view", "picture" or None (from the file name:
    .v56 or .p56, any case). ``standalone`` True skips the prefix of a standalone file, as "As
    Standalone File" does, False reads the file as it is, and None (the default) reads it as it
    is unless that finds no cell record to show while the prefixed reading is well-formed with
    a first cell of pixels, as the exporter guesses (``Resource.standalone`` says which).
    ``palettes`` are palette files applied first, in order, as pixmoor-export --palette applies
    them. Cells of more than ``max_pixels`` pixels
    are refused, and files of more than ``max_file_size`` bytes before anything is read (a
    stream that cannot seek is read up to one byte past the limit). Raises FileError or
    DataError with the program's texts."""
    if hasattr(file, "read"):
        return _open_stream(file, kind, standalone, palettes, max_pixels, max_file_size)
    name = _name(file)
    kind = _kind_by_name(name, kind)
    _check_options(kind, standalone, max_pixels, max_file_size)
    opened = _pixmoor.open_file(
        name, kind, standalone, _palette_sources(palettes), max_pixels, max_file_size
    )
    return Resource(opened)


def _open_stream(stream, kind, standalone, palettes, max_pixels, max_file_size):
    name = _stream_name(stream)
    kind = _kind_by_name(name, kind)
    _check_options(kind, standalone, max_pixels, max_file_size)
    sources = _palette_sources(palettes)
    if not stream.seekable():
        opened = _pixmoor.open_unseekable(
            stream, kind, standalone, sources, max_pixels, max_file_size
        )
    else:
        opened = _pixmoor.open_stream(
            stream, name or b"", kind, standalone, sources, max_pixels, max_file_size
        )
    return Resource(opened)


def open_bytes(
    data,
    kind,
    standalone=None,
    palettes=(),
    max_pixels=DEFAULT_MAX_PIXELS,
    max_file_size=DEFAULT_MAX_FILE_SIZE,
):
    """Opens a view or picture from its bytes (any bytes-like object); ``kind`` is "view" or
    "picture". The other arguments are those of open(); more than ``max_file_size`` bytes are
    refused before they are copied."""
    _check_options(kind, standalone, max_pixels, max_file_size)
    opened = _pixmoor.open_bytes(
        data, kind, standalone, _palette_sources(palettes), max_pixels, max_file_size
    )
    return Resource(opened)


def __dir__():
    # The public API only; the Pillow plugin once it is imported.
    return sorted(__all__ + ["__version__"] + (["pil"] if "pil" in globals() else []))
