"""Pillow support: after ``import pixmoor.pil``, ``PIL.Image.open`` reads views (.v56) and
pictures (.p56) as animations, the way Pillow's animated formats are read. Each cell of each
loop, in loop order, is one frame (``n_frames``, ``seek``, ``tell``, ``PIL.ImageSequence``), of
mode "P" with the palette in force. Every frame has the same size: the cell is placed on one
canvas for the resource as pixmoor-export places the cells of its GIF files (each cell's bottom
centre on one point, moved by its shifts), and the rest of the frame is the cell's transparent
colour. ``info`` holds the frame's ``loop``, ``cell``, ``transparency``, ``x_shift``,
``y_shift``, ``duration`` (100 ms, as the exporter's default), ``disposal`` (2: each frame is
cleared before the next, as in the exporter's GIF files) and ``cell_box``, the cell's
rectangle on the frame as (left, top, right, bottom). ``image.select_loop(n)`` keeps only the
frames of loop n on that loop's own canvas (``select_loop(None)`` all of them again), so that
``image.save("walk.gif", save_all=True)`` writes the frames of the exporter's GIF of that loop.
Opening reads the records; a frame is decoded when it is loaded. The raw cells, each of its own
size, are ``pixmoor.open(...).cells()``.

``image.save("x.p56")`` writes a picture of one cell from an image of mode "P" (its palette
the palette block, ``info["transparency"]`` the transparent colour, ``info["x_shift"]`` and
``info["y_shift"]`` the shifts, 0 where missing); ``save_all=True`` writes every frame and
those of ``append_images``, a cell each; ``image.save("x.v56", save_all=True)`` a view of one
loop of them. Every frame keeps its indexes and must have the first frame's palette; an image
of another mode is a ValueError that says to convert it first. The file is made by the
importer's code, as ``pixmoor.new_resource`` makes it.

Only what is plainly ours is taken: a stream with a name (a file name, or a file object opened
by name) when the name ends in .v56 or .p56 (any case), and then before Pillow's own formats;
a stream without a name (``BytesIO``) only after every other format has declined it and only
when its whole header and record structure checks out (``Resource.well_formed``). The
standalone prefix is found as ``pixmoor.open`` finds it by default.

The limits of pixmoor-export hold here too, settable on this module: ``MAX_FILE_SIZE`` bytes
of a file or stream (a name is read as ``pixmoor.open`` reads it, refusing what is not a
regular file), ``MAX_PIXELS`` pixels of a cell or frame, and ``MAX_RESOURCE_PIXELS`` pixels of
all the frames loaded from one opened image together, so that iterating over the frames of a
file that claims many large cells ends with an error instead of running for hours.
"""

import os

from PIL import Image, ImageFile, ImagePalette

import pixmoor
from pixmoor import _errors

__all__ = [
    "ViewImageFile",
    "PictureImageFile",
    "MAX_FILE_SIZE",
    "MAX_PIXELS",
    "MAX_RESOURCE_PIXELS",
    "FRAME_DURATION",
]

#: Files and streams of more bytes are refused before they are read.
MAX_FILE_SIZE = pixmoor.DEFAULT_MAX_FILE_SIZE
#: Cells and frames of more pixels are refused before anything is made for them.
MAX_PIXELS = pixmoor.DEFAULT_MAX_PIXELS
#: The frames loaded from one opened image may have this many pixels in all, as
#: pixmoor-export --max-resource-pixels bounds the cells of one resource.
MAX_RESOURCE_PIXELS = 16 * pixmoor.DEFAULT_MAX_PIXELS
#: The time each frame is shown, in milliseconds, as pixmoor-export --delay's default.
FRAME_DURATION = 100

_DECODER = "pixmoor"
# The key under which streams named as ours are taken before Pillow's own formats.
_BY_NAME = "PIXMOOR-BY-NAME"


class _FrameDecoder(ImageFile.PyDecoder):
    """Hands Pillow the frame composed by the pixmoor core."""

    _pulls_fd = True

    def decode(self, buffer):
        (frame,) = self.args
        self.set_as_raw(frame())
        return -1, 0


def _stream_name(fp, filename):
    """The name of what Pillow reads: the file name it was given, or the file object's."""
    name = filename or getattr(fp, "name", None)
    return name if isinstance(name, (str, bytes, os.PathLike)) else None


class _ResourceImageFile(ImageFile.ImageFile):
    _kind = None

    def _open(self):
        name = _stream_name(self.fp, self.filename)
        if name is not None and pixmoor.kind_of(name) != self._kind:
            raise SyntaxError(f"not named as a {self._kind}")
        resource = self._read(name)
        self._cells = resource.cells()
        if not self._cells:
            resource.require_cells()  # raises why there is nothing to show
        # Everything is read: Pillow may close a file it opened once the first frame is loaded.
        self._fp = self.fp
        self._palette_rgb = resource.palette_bytes
        self._resource = resource
        self._loaded_pixels = 0
        self.mode = "P"
        self.select_loop(None)

    def _read(self, name):
        options = {"kind": self._kind, "max_pixels": MAX_PIXELS, "max_file_size": MAX_FILE_SIZE}
        if self.filename:  # by name, with the checks of a name: a regular file, its size
            return pixmoor.open(self.filename, **options)
        if name is not None:
            return pixmoor.open(self.fp, **options)
        try:
            resource = pixmoor.open(self.fp, **options)
        except pixmoor.DataError as error:
            raise SyntaxError(str(error)) from error
        if not resource.well_formed():
            raise SyntaxError(f"not plainly a {self._kind}")
        return resource

    def select_loop(self, loop):
        """Keeps only the frames of loop ``loop`` (a picture has loop 0), placed on that loop's
        own canvas, or with None every frame on the resource's canvas; goes to the first."""
        if loop is None:
            self._frames = self._cells
        else:
            self._frames = [cell for cell in self._cells if cell.loop == loop]
            if not self._frames:
                raise ValueError(f"no cells in loop {loop!r}")
        self._canvas = pixmoor.place_on_canvas(self._frames)
        self._size = (self._canvas.width, self._canvas.height)
        self.im = None  # made anew on load
        self.n_frames = len(self._frames)
        self.is_animated = self.n_frames > 1
        self._show(0)

    def _show(self, frame):
        cell = self._frames[frame]
        left, top = self._canvas.places[frame]
        self._frame = frame
        self.fp = self._fp  # loading wants one, though it reads nothing from it
        self.palette = ImagePalette.raw("RGB", self._palette_rgb)
        self.info.update(
            loop=cell.loop,
            cell=cell.index,
            transparency=cell.transparent,
            x_shift=cell.x_shift,
            y_shift=cell.y_shift,
            duration=FRAME_DURATION,
            disposal=2,
            cell_box=(left, top, left + cell.width, top + cell.height),
        )
        self._composed = None
        self.tile = [(_DECODER, (0, 0) + self._size, 0, (lambda: self._composed,))]

    def load_prepare(self):
        # The frame is composed, with every check of the core, before Pillow makes its image.
        if self.tile and self._composed is None:
            composed = self._frames[self._frame].placed(
                self._size, self._canvas.places[self._frame]
            )
            loaded = self._loaded_pixels + len(composed)
            if loaded > MAX_RESOURCE_PIXELS:
                raise pixmoor.DataError(
                    _errors.frames_too_large(loaded, MAX_RESOURCE_PIXELS), self.filename or None
                )
            self._composed, self._loaded_pixels = composed, loaded
        super().load_prepare()

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._show(frame)

    def tell(self):
        return self._frame

    # Frames are decoded from the bytes read at open: the file is not read again.
    def load_read(self, size):
        return b""

    def load_seek(self, pos):
        pass


class ViewImageFile(_ResourceImageFile):
    format = "V56"
    format_description = "Pixmoor view"
    _kind = "view"


class PictureImageFile(_ResourceImageFile):
    format = "P56"
    format_description = "Pixmoor picture"
    _kind = "picture"


def _saved_frames(im, save_all):
    """The frames saved: the image's (each of its frames with save_all), then those of
    ``append_images``, each copied as it is."""
    from PIL import ImageSequence

    if not save_all:
        return [im.copy()]
    images = [im, *im.encoderinfo.get("append_images", [])]
    return [frame.copy() for image in images for frame in ImageSequence.Iterator(image)]


def _palette_of(frame):
    rgb = bytes(frame.getpalette() or b"")[:768]
    return rgb + bytes(768 - len(rgb))


def _resource_bytes(frames, kind):
    """A new view of one loop or picture whose cells are the frames, through the importer's
    planning code: the frames side by side on one sheet, each frame's indexes kept, the first
    frame's palette the palette block."""
    for frame in frames:
        if frame.mode != "P":
            raise ValueError(
                f'a {kind} is saved from images of mode "P" (palette indexes), not '
                f'{frame.mode!r}: convert it first, e.g. image.convert("P") or image.quantize()'
            )
    palette = _palette_of(frames[0])
    if any(_palette_of(frame) != palette for frame in frames):
        raise ValueError(f"every frame of a {kind} must have the first frame's palette")
    width = max(1, sum(frame.width for frame in frames))
    height = max([1] + [frame.height for frame in frames])
    sheet = Image.new("P", (width, height))
    sheet.putpalette(palette)
    cells, x = [], 0
    for index, frame in enumerate(frames):
        sheet.paste(frame, (x, 0))
        transparent = frame.info.get("transparency")
        cells.append(
            {
                "loop": 0,
                "cell": index,
                "x": x,
                "y": 0,
                "width": frame.width,
                "height": frame.height,
                "xShift": frame.info.get("x_shift", 0),
                "yShift": frame.info.get("y_shift", 0),
                "transparent": transparent if isinstance(transparent, int) else 0,
            }
        )
        x += frame.width
    sheet_json = {
        "kind": kind,
        "image": "sheet.png",
        "width": width,
        "height": height,
        "scale": 1,
        "cells": cells,
    }
    colours = [tuple(palette[i : i + 3]) for i in range(0, 768, 3)]
    return pixmoor.new_resource(sheet_json, sheet, colours, strict=True)


def _saver(kind, save_all):
    def save(im, fp, filename):
        fp.write(_resource_bytes(_saved_frames(im, save_all), kind))

    return save


def _open_by_name(fp, filename):
    """Takes a stream named .v56 or .p56 before Pillow's own formats; declines every other."""
    name = _stream_name(fp, filename)
    kind = None if name is None else pixmoor.kind_of(name)
    if kind is None:
        raise SyntaxError("not named as a view or picture")
    return (ViewImageFile if kind == "view" else PictureImageFile)(fp, filename)


# Pillow's own formats are registered first, so that a stream without a name comes to ours only
# after all of them have declined it; streams named as ours are taken first, by name alone.
Image.init()
Image.register_decoder(_DECODER, _FrameDecoder)
for _image_file, _extension in ((ViewImageFile, ".v56"), (PictureImageFile, ".p56")):
    Image.register_open(_image_file.format, _image_file)
    Image.register_extension(_image_file.format, _extension)
    Image.register_mime(_image_file.format, f"image/x-pixmoor-{_image_file._kind}")
    Image.register_save(_image_file.format, _saver(_image_file._kind, False))
    Image.register_save_all(_image_file.format, _saver(_image_file._kind, True))
Image.register_open(_BY_NAME, _open_by_name)
Image.ID.remove(_BY_NAME)
Image.ID.insert(0, _BY_NAME)
