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
import threading
import weakref

from . import _pixmoor
from ._errors import DataError, Error, FileError

__all__ = ["open", "open_bytes", "Resource", "Loop", "Cell", "Error", "DataError", "FileError",
           "DEFAULT_MAX_PIXELS"]

#: Cells of more pixels are refused, as pixmoor-export --max-pixels refuses them: 8192 x 8192.
DEFAULT_MAX_PIXELS = _pixmoor.DEFAULT_MAX_PIXELS

_KINDS = ("view", "picture")


class Cell:
    """One cell: its record values and, when first asked for, its pixels."""

    __slots__ = ("loop", "index", "width", "height", "x_shift", "y_shift", "transparent",
                 "compression", "_source", "_pixels", "__weakref__")

    def __init__(self, source, loop, index, record):
        self._source = source
        self._pixels = None
        self.loop = loop
        self.index = index
        (self.width, self.height, self.x_shift, self.y_shift, self.transparent,
         self.compression) = record

    @property
    def pixels(self):
        """``width * height`` palette indexes as bytes, top row first."""
        pixels = self._pixels
        if pixels is None:
            pixels = self._source.decode(self)
        return pixels

    def to_pil(self):
        """A Pillow image of mode "P" with the palette in force and the transparent colour as
        ``info["transparency"]``."""
        from PIL import Image

        size = (self.width, self.height)
        pixels = self.pixels
        # Pillow makes images of no pixels, but cannot fill one from bytes.
        image = Image.frombytes("P", size, pixels) if pixels else Image.new("P", size)
        image.putpalette(self._source.palette_rgb, "RGB")
        image.info["transparency"] = self.transparent
        return image

    def to_numpy(self):
        """A new ``uint8`` array of shape (height, width) holding the palette indexes."""
        import numpy

        return numpy.frombuffer(self.pixels, dtype=numpy.uint8).reshape(
            self.height, self.width).copy()

    def __repr__(self):
        return (f"<pixmoor.Cell loop={self.loop} index={self.index} {self.width}x{self.height} "
                f"shift=({self.x_shift}, {self.y_shift}) transparent={self.transparent} "
                f"compression={self.compression:#04x}>")


class Loop(list):
    """The cells of one loop, in order. ``base_loop`` and ``mirrored`` are the loop record's
    bytes, None for the one loop of a picture."""

    def __init__(self, cells, base_loop, mirrored):
        super().__init__(cells)
        self.base_loop = base_loop
        self.mirrored = mirrored

    def __repr__(self):
        return f"<pixmoor.Loop base_loop={self.base_loop} mirrored={self.mirrored} cells={len(self)}>"


class _CellSource:
    """Decodes cells for a resource. The cells decoded last keep their pixels, at most
    max_pixels of them together (the oldest give theirs up first), so that touching every cell
    of a file costs no more memory than its largest cells."""

    def __init__(self, opened, max_pixels):
        self.opened = opened
        self.palette_rgb = opened.palette_rgb()
        self.max_pixels = max_pixels
        self.keeping = collections.deque()
        self.kept_pixels = 0
        self.lock = threading.Lock()

    def decode(self, cell):
        size = cell.width * cell.height
        with self.lock:
            while self.keeping and self.kept_pixels + size > self.max_pixels:
                self._drop_oldest()
        pixels = self.opened.decode(cell.loop, cell.index)
        with self.lock:
            if cell._pixels is None and self.kept_pixels + size <= self.max_pixels:
                cell._pixels = pixels
                # Weakly: a cell refers to its source, and a cycle would keep the resource's
                # memory until the garbage collector next runs.
                self.keeping.append((weakref.ref(cell), size))
                self.kept_pixels += size
        return pixels

    def _drop_oldest(self):
        cell, size = self.keeping.popleft()
        self.kept_pixels -= size
        cell = cell()
        if cell is not None:
            cell._pixels = None


class Resource:
    """An opened view or picture: ``kind`` ("view" or "picture"), ``palette`` (the 256 colours
    in force as (r, g, b) tuples), ``loops`` (a picture has one), and the header's
    ``max_width`` and ``max_height``."""

    def __init__(self, opened, max_pixels):
        self._opened = opened
        self.kind = opened.kind
        self.max_width, self.max_height = opened.max_size
        source = _CellSource(opened, max_pixels)
        self._palette_rgb = source.palette_rgb
        self.loops = [
            Loop([Cell(source, number, index, record) for index, record in enumerate(records)],
                 base_loop, mirrored)
            for number, (base_loop, mirrored, records) in enumerate(opened.loops())
        ]

    @property
    def palette(self):
        rgb = self._palette_rgb
        return [tuple(rgb[i:i + 3]) for i in range(0, 768, 3)]

    @property
    def palette_bytes(self):
        """The 256 colours in force as 768 bytes of red, green, blue."""
        return self._palette_rgb

    def cells(self):
        """Every cell of every loop, in loop order."""
        return [cell for loop in self.loops for cell in loop]

    def __repr__(self):
        return f"<pixmoor.Resource {self.kind} loops={len(self.loops)}>"


def _palette_sources(palettes):
    """Each palette file as (True, its name) or, given as bytes, (False, its contents)."""
    if isinstance(palettes, (str, bytes, os.PathLike)):
        raise TypeError("palettes must be a sequence of palette files, not one")
    return [(False, bytes(p)) if isinstance(p, (bytes, bytearray, memoryview))
            else (True, os.fsencode(p)) for p in palettes]


def _check_options(kind, max_pixels):
    if kind not in _KINDS:
        raise ValueError(f'kind must be "view" or "picture", not {kind!r}')
    if not isinstance(max_pixels, int) or max_pixels <= 0:
        raise ValueError(f"max_pixels must be a positive whole number, not {max_pixels!r}")


def open(path, kind=None, standalone=False, palettes=(), max_pixels=DEFAULT_MAX_PIXELS):
    """Opens a view or picture file. ``kind`` is "view", "picture" or None (from the file name:
    .v56 or .p56, any case). ``standalone`` skips the prefix of a standalone file, as "As
    Standalone File" does. ``palettes`` are palette files applied first, in order, as
    pixmoor-export --palette applies them. Cells of more than ``max_pixels`` pixels are refused.
    Raises FileError or DataError with the program's texts."""
    name = os.fsencode(path)
    if kind is None:
        kind = _pixmoor.kind_from_file_name(name)
        if kind is None:
            raise ValueError("Cannot tell a view from a picture by this name: "
                             'use kind="view" or kind="picture"')
    _check_options(kind, max_pixels)
    opened = _pixmoor.open_file(name, kind, bool(standalone),
                                _palette_sources(palettes), max_pixels)
    return Resource(opened, max_pixels)


def open_bytes(data, kind, standalone=False, palettes=(), max_pixels=DEFAULT_MAX_PIXELS):
    """Opens a view or picture from its bytes (any bytes-like object); ``kind`` is "view" or
    "picture". The other arguments are those of open()."""
    _check_options(kind, max_pixels)
    opened = _pixmoor.open_bytes(data, kind, bool(standalone),
                                 _palette_sources(palettes), max_pixels)
    return Resource(opened, max_pixels)
