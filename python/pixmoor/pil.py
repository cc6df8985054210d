"""Pillow support: after ``import pixmoor.pil``, ``PIL.Image.open`` reads views (.v56) and
pictures (.p56). Each cell of each loop, in loop order, is one frame (``n_frames``, ``seek``,
``tell``, ``PIL.ImageSequence``), of mode "P" with the palette in force; ``info`` holds the
frame's ``loop``, ``cell``, ``transparency``, ``x_shift`` and ``y_shift``. Opening reads the
records; a frame's pixels are decoded when it is loaded.

The kind comes from the file name, as in the window and pixmoor-export. A file object without a
name is read as a view, then as a picture (or only as the one that ``formats=["V56"]`` or
``formats=["P56"]`` names); a cell of no pixels is a 1 x 1 frame of its transparent colour, as in
the exporter's GIF files.
"""

import os

from PIL import Image, ImageFile, ImagePalette

import pixmoor

__all__ = ["ViewImageFile", "PictureImageFile"]

_DECODER = "pixmoor"


class _CellDecoder(ImageFile.PyDecoder):
    """Hands Pillow the pixels of the frame's cell, decoded by the pixmoor core."""

    _pulls_fd = True

    def decode(self, buffer):
        (pixels,) = self.args
        self.set_as_raw(pixels())
        return -1, 0


class _ResourceImageFile(ImageFile.ImageFile):
    _kind = None
    _header_size = 0

    def _open(self):
        name_kind = None
        if self.filename:
            name_kind = pixmoor._pixmoor.kind_from_file_name(os.fsencode(self.filename))
            if name_kind != self._kind:
                raise SyntaxError(f"not a {self._kind} by its name")
        # Everything is read here: Pillow closes a file it opened once the first frame is loaded.
        self._fp = self.fp
        self.fp.seek(0)
        data = self.fp.read()
        try:
            resource = pixmoor.open_bytes(data, self._kind)
        except pixmoor.DataError as error:
            if name_kind is None:  # a stream without a name that is not of this kind
                raise SyntaxError(str(error)) from error
            raise
        self._cells = resource.cells()
        if not self._cells:
            if name_kind is None:
                raise SyntaxError(f"a {self._kind} without cells")
            resource._opened.require_cells()  # raises why there is nothing to show
        self._palette_rgb = resource.palette_bytes
        self.mode = "P"
        self.n_frames = len(self._cells)
        self.is_animated = self.n_frames > 1
        self._frame = -1
        self._show(0)

    def _show(self, frame):
        cell = self._cells[frame]
        self._frame = frame
        self.fp = self._fp  # loading wants one, though it reads nothing from it
        self.palette = ImagePalette.raw("RGB", self._palette_rgb)
        self.info["loop"] = cell.loop
        self.info["cell"] = cell.index
        self.info["transparency"] = cell.transparent
        self.info["x_shift"] = cell.x_shift
        self.info["y_shift"] = cell.y_shift
        if cell.width and cell.height:
            size = (cell.width, cell.height)
            pixels = lambda: cell.pixels
        else:
            size = (1, 1)
            pixels = lambda: bytes([cell.transparent])
        if size != self._size:
            self.im = None  # made anew on load, with the palette
            self._size = size
        self.tile = [(_DECODER, (0, 0) + self._size, 0, (pixels,))]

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


def _accept_view(prefix):
    # Loading reads 12 header bytes; a shorter file is no view (the name and the records decide
    # the rest, in _open).
    return len(prefix) >= 12


def _accept_picture(prefix):
    # Loading reads 10 header bytes.
    return len(prefix) >= 10


Image.register_decoder(_DECODER, _CellDecoder)
for _image_file, _accept, _extension in ((ViewImageFile, _accept_view, ".v56"),
                                         (PictureImageFile, _accept_picture, ".p56")):
    Image.register_open(_image_file.format, _image_file, _accept)
    Image.register_extension(_image_file.format, _extension)
    Image.register_mime(_image_file.format, f"image/x-pixmoor-{_image_file._kind}")
