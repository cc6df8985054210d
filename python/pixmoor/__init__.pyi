# The types of the pixmoor package's public API, for editors and type checkers.
import os
from typing import (
    Any,
    BinaryIO,
    Iterable,
    Mapping,
    NamedTuple,
    Optional,
    Sequence,
    SupportsIndex,
    Tuple,
    Union,
)

from PIL import Image as _Image
import numpy as _numpy

_Name = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Palette = Union[_Name, bytes, bytearray, memoryview]
_Kind = str  # "view" or "picture"

__version__: str
DEFAULT_MAX_PIXELS: int
DEFAULT_MAX_FILE_SIZE: int

class Error(Exception): ...

class DataError(Error, ValueError):
    filename: Optional[str]
    def __init__(self, text: str, filename: Optional[_Name] = ...) -> None: ...

class FileError(Error, OSError):
    def __init__(
        self, errno: Optional[int], text: str, filename: Optional[_Name] = ...
    ) -> None: ...

class Cell:
    loop: int
    index: int
    width: int
    height: int
    x_shift: int
    y_shift: int
    transparent: int
    compression: int
    @property
    def missing_pixels(self) -> int: ...
    @property
    def pixels(self) -> bytes: ...
    def placed(self, canvas_size: Tuple[int, int], corner: Tuple[int, int]) -> bytes: ...
    def to_pil(self) -> _Image.Image: ...
    def to_numpy(self) -> _numpy.ndarray: ...
    def replace(
        self,
        image: Union[_Image.Image, _numpy.ndarray],
        nearest: bool = ...,
        shifts: Optional[Tuple[int, int]] = ...,
    ) -> None: ...

class Loop(list[Cell]):
    base_loop: Optional[int]
    mirrored: Optional[int]
    def append(  # type: ignore[override]
        self,
        image: Union[_Image.Image, _numpy.ndarray],
        nearest: bool = ...,
        shifts: Optional[Tuple[int, int]] = ...,
    ) -> None: ...
    def __delitem__(self, index: Union[SupportsIndex, slice]) -> None: ...

class Canvas(NamedTuple):
    width: int
    height: int
    places: Sequence[Tuple[int, int]]

class Resource:
    kind: _Kind
    standalone: bool
    @property
    def max_width(self) -> int: ...
    @property
    def max_height(self) -> int: ...
    loops: list[Loop]
    palette_warnings: list[Tuple[Optional[str], str]]
    @property
    def palette(self) -> list[Tuple[int, int, int]]: ...
    @property
    def palette_bytes(self) -> bytes: ...
    def cells(self) -> list[Cell]: ...
    def require_cells(self) -> None: ...
    def well_formed(self) -> bool: ...
    def export_cell(
        self,
        loop: int = ...,
        cell: int = ...,
        format: str = ...,
        scale: int = ...,
        transparent: bool = ...,
    ) -> bytes: ...
    def export_gif(
        self, loop: int = ..., scale: int = ..., transparent: bool = ..., delay: int = ...
    ) -> bytes: ...
    def export_sheet(
        self, image_name: _Name = ..., scale: int = ..., transparent: bool = ...
    ) -> Tuple[bytes, str]: ...
    def export_palette(self, format: str, name: _Name = ...) -> bytes: ...
    def export_thumbnail(self, size: int) -> bytes: ...
    def to_bytes(self) -> bytes: ...
    def save(self, path: _Name, overwrite: bool = ...) -> None: ...

def open(
    file: Union[_Name, BinaryIO],
    kind: Optional[_Kind] = ...,
    standalone: Optional[bool] = ...,
    palettes: Iterable[_Palette] = ...,
    max_pixels: int = ...,
    max_file_size: int = ...,
) -> Resource: ...
def open_bytes(
    data: Union[bytes, bytearray, memoryview],
    kind: _Kind,
    standalone: Optional[bool] = ...,
    palettes: Iterable[_Palette] = ...,
    max_pixels: int = ...,
    max_file_size: int = ...,
) -> Resource: ...
def kind_of(name: _Name) -> Optional[_Kind]: ...
def place_on_canvas(cells: Iterable[Cell]) -> Canvas: ...
def import_images(
    into: _Name,
    inputs: Union[_Name, Iterable[_Name]],
    nearest: bool = ...,
    strict: bool = ...,
    kind: Optional[_Kind] = ...,
    standalone: bool = ...,
    palettes: Iterable[_Name] = ...,
    palette_block: Optional[_Name] = ...,
    max_pixels: int = ...,
    max_file_size: int = ...,
) -> bytes: ...
def new_resource(
    sheet: Union[_Name, Mapping[str, Any]],
    images: Union[_Image.Image, bytes, _Name, None] = ...,
    palette: Union[_Name, Sequence[Tuple[int, int, int]], None] = ...,
    nearest: bool = ...,
    strict: bool = ...,
    palettes: Iterable[_Name] = ...,
    max_pixels: int = ...,
    max_file_size: int = ...,
) -> bytes: ...
