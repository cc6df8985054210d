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
import json
import operator
import os
import tempfile
import warnings
import weakref

from . import _pixmoor
from ._errors import DataError, Error, FileError

__all__ = [
    "open",
    "open_bytes",
    "kind_of",
    "place_on_canvas",
    "import_images",
    "new_resource",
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

# This module's open() reads resources; files are opened with Python's own.
_open_file = open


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


def _replace(self, image, nearest=False, shifts=None):
    """Replaces the cell's pixels with ``image``: a Pillow image of mode "P", "L", "RGB" or
    "RGBA", or a 2-D ``uint8`` NumPy array of palette indexes (taken as they are). Colours
    become indexes as pixmoor-import makes them: an indexed image whose colours are those in
    force at every index it uses keeps its indexes; a palette reordered, sorted or trimmed is
    mapped back by colour; other colours must be in the palette exactly, else DataError names
    the first pixel and the nearest entry, unless ``nearest`` is true, when they take the
    nearest entry and a warning (``warnings``) gives the count and the farthest distance.
    Pixels of alpha below 128 (RGBA, a "P" image's ``transparency``) take the cell's
    transparent colour. An image of another size gives the cell that size. ``shifts`` (x, y)
    sets the shifts too; without it the cell keeps its own. The edit is held by the resource
    until ``to_bytes()`` or ``save()``; ``pixels`` and the other values show it at once, as do
    the cells that share this cell's record or data (one cell to the writer)."""
    if shifts is not None:
        shifts = _shifts(shifts)
    width, height, indexed, data, palette = _image_parts(image, self._require_image_size)
    for text in self._replace(width, height, indexed, data, palette, bool(nearest), shifts):
        _warn(text)


def _warn(text):
    """An importer's warning as a Python warning (UserWarning) at the caller's line."""
    warnings.warn(text.removeprefix("warning: "), UserWarning, stacklevel=3)


def _shifts(shifts):
    x, y = shifts
    for value in (x, y):
        if not isinstance(value, int) or isinstance(value, bool):
            raise TypeError(f"shifts must be whole numbers, not {value!r}")
    return x, y


_IMAGE_MODES = ("P", "L", "RGB", "RGBA")


def _image_parts(image, require_size):
    """(width, height, indexed, pixel bytes, palette bytes) of a Pillow image or a NumPy array
    of indexes, its size checked by require_size before its pixels are made."""
    if hasattr(image, "dtype"):
        if image.ndim != 2 or image.dtype.name != "uint8":
            raise ValueError("an array of palette indexes must be 2-D of dtype uint8")
        height, width = image.shape
        require_size(width, height)
        return width, height, True, image.tobytes(order="C"), b""
    mode = getattr(image, "mode", None)
    if mode not in _IMAGE_MODES:
        raise ValueError(
            f"an image of mode {mode!r} cannot replace a cell: convert it to P, L, RGB or RGBA"
        )
    width, height = image.size
    require_size(width, height)
    if mode != "P":
        return width, height, False, image.convert("RGBA").tobytes(), b""
    return width, height, True, image.tobytes(), _palette_rgba(image)


def _palette_rgba(image):
    """A "P" image's 256 colours as red, green, blue, alpha: those past its own opaque black,
    its ``transparency`` applied."""
    rgba = bytearray(image.getpalette("RGBA") or b"")[:1024]
    rgba += bytes((0, 0, 0, 255)) * ((1024 - len(rgba)) // 4)
    transparency = image.info.get("transparency")
    if isinstance(transparency, int) and 0 <= transparency < 256:
        rgba[4 * transparency + 3] = 0
    elif isinstance(transparency, (bytes, bytearray)):
        for index, alpha in enumerate(transparency[:256]):
            rgba[4 * index + 3] = alpha
    return bytes(rgba)


# The cells are the extension's own objects (no Python work per cell); these conversions are
# written in Python on top of them.
Cell.to_pil, Cell.to_numpy, Cell.__repr__ = _to_pil, _to_numpy, _cell_repr
Cell.replace = _replace


def _refused(name):
    """A list method that a loop does not take: its cells are the file's."""

    def refused(self, *args, **kwargs):
        raise TypeError(f"a loop changes only by append() and del, not by {name}()")

    refused.__name__ = name
    refused.__doc__ = f"Refused: a loop changes only by append() and del, not by {name}()."
    return refused


class Loop(list):
    """The cells of one loop, in order. ``base_loop`` and ``mirrored`` are the loop record's
    bytes, None for the one loop of a picture. ``append(image)`` adds a cell at the end and
    ``del loop[i]`` removes one; both are edits of the resource, held until ``to_bytes()``."""

    #: The loop record's base loop byte; None for a picture.
    base_loop = None
    #: The loop record's mirrored byte; None for a picture.
    mirrored = None

    def __init__(self, cells, base_loop, mirrored, resource=None, number=0):
        super().__init__(cells)
        self.base_loop = base_loop
        self.mirrored = mirrored
        # The resource weakly, the opened file strongly: a loop that held its resource would make
        # a cycle, which keeps the resource and the pixels it holds alive until the cyclic
        # collector runs, so that opening file after file grows the heap and maps it afresh.
        self._resource = None if resource is None else weakref.ref(resource)
        self._opened_file = None if resource is None else resource._opened
        self._number = number

    def append(self, image, nearest=False, shifts=None):
        """Adds a cell of ``image`` at the loop's end (a picture's cells: after the last): the
        images and ``nearest`` that ``Cell.replace`` takes, under the same colour rules. The new
        cell takes the record the file has at that place (where cells were deleted before), else
        a copy of the loop's last record as read (the file's last for a loop read empty), its
        bytes of unknown meaning included; its shifts are ``shifts`` (x, y) or 0, and its
        transparent colour that of the loop's last cell (0 for an empty loop). Loops that share
        this loop's cells (one cell table) gain the cell too."""
        if shifts is not None:
            shifts = _shifts(shifts)
        opened = self._opened()
        width, height, indexed, data, palette = _image_parts(image, opened.require_image_size)
        texts = opened.append_cell(
            self._number, width, height, indexed, data, palette, bool(nearest), shifts
        )
        self._follow_resource()
        for text in texts:
            _warn(text)

    def __delitem__(self, index):
        """Removes the cell at ``index`` (negative counts from the end; a slice removes each of
        its cells): the cells after it move up one, each record taking the next cell's pixels,
        size, shifts and transparent colour, and the loop's last record goes. Loops that share
        this loop's cells lose the cell too. A Cell object stands for its place: the one at
        ``index`` then shows the cell that moved there, and one past the new end raises
        IndexError."""
        opened = self._opened()
        if isinstance(index, slice):
            for i in sorted(range(len(self))[index], reverse=True):
                opened.remove_cell(self._number, i)
                self._follow_resource()
            return
        i = operator.index(index)
        if i < 0:
            i += len(self)
        if not 0 <= i < len(self):
            raise IndexError("cell index out of range")
        opened.remove_cell(self._number, i)
        self._follow_resource()

    def _opened(self):
        if self._opened_file is None:
            raise TypeError("this loop belongs to no resource")
        return self._opened_file

    def _follow_resource(self):
        """After an edit: every loop of the resource, or this one where the resource is gone."""
        resource = self._resource()
        if resource is not None:
            resource._follow()
            return
        self._follow(self._opened_file.cell_counts()[self._number])

    def _follow(self, count):
        """Takes the loop's number of cells as the resource now stands."""
        if len(self) > count:
            list.__delitem__(self, slice(count, None))
        for i in range(len(self), count):
            list.append(self, self._opened_file.cell(self._number, i))

    insert = _refused("insert")
    extend = _refused("extend")
    pop = _refused("pop")
    remove = _refused("remove")
    clear = _refused("clear")
    sort = _refused("sort")
    reverse = _refused("reverse")
    __setitem__ = _refused("__setitem__")
    __iadd__ = _refused("__iadd__")
    __imul__ = _refused("__imul__")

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
        self.kind, self.standalone, warnings, loops = opened.contents()
        self.palette_warnings = [(_name_of(name), text) for name, text in warnings]
        self.loops = [
            Loop(cells, base_loop, mirrored, self, number)
            for number, (base_loop, mirrored, cells) in enumerate(loops)
        ]

    @property
    def max_width(self):
        """The header's maximum width, as the edits leave it (a larger new cell grows it)."""
        return self._opened.max_size[0]

    @property
    def max_height(self):
        """The header's maximum height, as the edits leave it (a larger new cell grows it)."""
        return self._opened.max_size[1]

    def _follow(self):
        """Gives every loop its number of cells as the resource now stands: loops that share a
        cell table gain and lose cells together."""
        for loop, count in zip(self.loops, self._opened.cell_counts()):
            loop._follow(count)

    @property
    def palette(self):
        """The 256 colours in force as (r, g, b) tuples."""
        rgb = self._opened.palette_rgb()
        return [tuple(rgb[i : i + 3]) for i in range(0, 768, 3)]

    @property
    def palette_bytes(self):
        """The 256 colours in force as 768 bytes of red, green, blue."""
        return self._opened.palette_rgb()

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
    # They write the resource as it was read: edits count once it is opened again from
    # to_bytes().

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

    def to_bytes(self):
        """The resource's file with the edits made (``Cell.replace``, the shifts set,
        ``Loop.append``, ``del loop[i]``): only the cells changed are written anew, in the
        layout the file's own cells use, and every other byte stays as it was; without edits,
        the bytes it was read from, the standalone prefix included. The writer's warnings (a
        cell written raw) go to ``warnings``."""
        data, texts = self._opened.to_bytes()
        for text in texts:
            _warn(text)
        return data

    def save(self, path, overwrite=False):
        """Writes ``to_bytes()`` to ``path`` atomically: to a hidden file beside it, renamed to
        ``path`` in one step. An existing file, and so the file the resource was read from, is
        refused (FileError) unless ``overwrite`` is true."""
        name = _name(path)
        source = self._opened.file_name
        if not overwrite and source and _same_file(name, source):
            raise FileError(
                None,
                "The file is the one the resource was read from: use "
                "overwrite=True to replace it",
                name,
            )
        _pixmoor.write_atomically(name, self.to_bytes(), bool(overwrite))

    def __repr__(self):
        return f"<pixmoor.Resource {self.kind} loops={len(self.loops)}>"


def _same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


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
    # The byte 0 looked for by its value: with a bytes operand, "in" first tries the operand as a
    # number, which raises and drops a TypeError on every call.
    if 0 in name:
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
    kind = None if name is None else _pixmoor.kind_from_file_name(name)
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
    # A plain name first: asking a str for read() makes and drops an AttributeError each time.
    if type(file) not in (str, bytes) and hasattr(file, "read"):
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


def import_images(
    into,
    inputs,
    nearest=False,
    strict=False,
    kind=None,
    standalone=False,
    palettes=(),
    palette_block=None,
    max_pixels=DEFAULT_MAX_PIXELS,
    max_file_size=DEFAULT_MAX_FILE_SIZE,
):
    """The bytes ``pixmoor-import --into INTO INPUT...`` writes, nothing written: ``into`` is
    the original view or picture (its kind from its name, or ``kind``), ``inputs`` the images to
    put back (a sheet's JSON with its PNG beside it, cell PNGs named as the exporter names them,
    loop GIFs, folders as --all writes them). ``nearest``, ``standalone``, ``palettes`` (palette
    files by name), ``palette_block`` (a palette file whose colours replace the palette block)
    and the limits mean what --nearest, --standalone, --palette, --palette-block,
    --max-pixels and --max-file-size mean. Warnings go to ``warnings``, each naming its file;
    with ``strict`` the first is raised as DataError instead. Errors are DataError or
    FileError, naming their file."""
    name = _name(into)
    kind = _kind_by_name(name, kind)
    _check_options(kind, standalone, max_pixels, max_file_size)
    data, texts = _pixmoor.import_into(
        name,
        _names(inputs),
        kind,
        bool(standalone),
        bool(nearest),
        _names(palettes),
        b"" if palette_block is None else _name(palette_block),
        max_pixels,
        max_file_size,
    )
    _import_warnings(texts, strict)
    return data


def new_resource(
    sheet,
    images=None,
    palette=None,
    nearest=False,
    strict=False,
    palettes=(),
    max_pixels=DEFAULT_MAX_PIXELS,
    max_file_size=DEFAULT_MAX_FILE_SIZE,
):
    """The bytes ``pixmoor-import --new -o OUT SHEET.json`` writes, nothing written: a new view
    or picture (as the sheet's "kind" says) of the sheet's cells. ``sheet`` is the name of a
    sheet's JSON, with its PNG beside it as its "image" names it, or the JSON as text or as a
    dict, with ``images`` the sheet's image: a Pillow image, the bytes of a PNG, or its file's
    name. ``palette`` gives the palette block's colours: a palette file's name (any format
    pixmoor-export writes, or .pal), or 256 (r, g, b) colours such as ``Resource.palette``;
    None takes the colours in force after ``palettes``. ``nearest``, ``strict`` and the limits
    are those of import_images()."""
    with tempfile.TemporaryDirectory(prefix="pixmoor-") as folder:
        sheet_name = _sheet_file(sheet, images, folder)
        block = b"" if palette is None else _palette_file(palette, folder)
        data, texts = _pixmoor.import_new(
            sheet_name,
            None,
            bool(nearest),
            _names(palettes),
            block,
            max_pixels,
            max_file_size,
        )
    _import_warnings(texts, strict)
    return data


def _names(files):
    if isinstance(files, (str, bytes, os.PathLike)):
        return [_name(files)]
    return [_name(f) for f in files]


def _import_warnings(texts, strict):
    if strict and texts:
        name, text = texts[0]
        raise DataError(text, name or None)
    for name, text in texts:
        where = f"{os.fsdecode(name)}: " if name else ""
        warnings.warn(where + text.removeprefix("warning: "), UserWarning, stacklevel=3)


def _sheet_file(sheet, images, folder):
    """The name of the sheet's JSON, written with its image into folder unless it is a file."""
    if isinstance(sheet, (bytes, os.PathLike)) or (
        isinstance(sheet, str) and not sheet.lstrip().startswith("{")
    ):
        if images is not None:
            raise ValueError("a sheet given by its file name has its image beside it")
        return _name(sheet)
    if images is None:
        raise ValueError("a sheet given as JSON needs its image")
    sheet = dict(json.loads(sheet) if isinstance(sheet, str) else sheet)
    sheet["image"] = "sheet.png"
    image = os.path.join(folder, "sheet.png")
    if hasattr(images, "save"):
        images.save(image, format="PNG")
    else:
        data = images if isinstance(images, (bytes, bytearray, memoryview)) else None
        if data is None:
            with _open_file(images, "rb") as source:
                data = source.read()
        with _open_file(image, "wb") as out:
            out.write(data)
    name = os.path.join(folder, "sheet.json")
    with _open_file(name, "w") as out:
        json.dump(sheet, out)
    return _name(name)


def _palette_file(palette, folder):
    """The name of a palette file of the colours given: the file given, or an Adobe colour table
    written into folder for 256 (r, g, b) colours."""
    if isinstance(palette, (str, bytes, os.PathLike)):
        return _name(palette)
    colours = [tuple(c) for c in palette]
    if len(colours) != 256 or any(len(c) != 3 for c in colours):
        raise ValueError("a palette of colours must be 256 (r, g, b) triples")
    name = os.path.join(folder, "palette.act")
    with _open_file(name, "wb") as out:
        out.write(bytes(v for c in colours for v in c))
    return _name(name)


def __dir__():
    # The public API only; the Pillow plugin once it is imported.
    return sorted(__all__ + ["__version__"] + (["pil"] if "pil" in globals() else []))
