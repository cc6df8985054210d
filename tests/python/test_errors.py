"""Errors carry the program's texts and say what they are: pixmoor.FileError (an OSError) when a
file cannot be read, pixmoor.DataError (a ValueError) when its bytes are at fault."""

import errno
import struct

import pytest

import pixmoor
from conftest import export_error, view_bytes

# (file name, bytes, open() arguments, pixmoor-export flags): each fails at open.
BROKEN_AT_OPEN = [
    ("short.v56", b"\x01" * 11, {}, []),
    ("short.p56", b"\x01" * 9, {}, []),
    ("prefix.v56", bytes([0, 0, 0, 0x80]) + b"\x00" * 20, {"standalone": True}, ["--standalone"]),
    ("prefix.p56", b"\x00" * 13, {"standalone": True}, ["--standalone"]),
    # a loop table past the end of the data
    ("loops.v56", struct.pack("<HB5xIBBHH", 500, 2, 0, 16, 36, 0, 0), {}, []),
    # a cell record that starts inside the data and ends outside it
    ("cell.v56", view_bytes(3, 3)[:40], {}, []),
]

# (file name, bytes, open() arguments, pixmoor-export flags): each opens, and fails to decode.
BROKEN_AT_DECODE = [
    ("huge.v56", view_bytes(65535, 65535), {}, []),
    ("limit.v56", view_bytes(5, 3, pixels=bytes(15)), {"max_pixels": 14}, ["--max-pixels", "14"]),
]


@pytest.mark.parametrize(
    "name, data, arguments, flags", BROKEN_AT_OPEN, ids=[case[0] for case in BROKEN_AT_OPEN]
)
def test_bad_data_at_open_raises_the_exporters_text(tmp_path, name, data, arguments, flags):
    path = tmp_path / name
    path.write_bytes(data)
    text = export_error("--info", "--strict", *flags, path)
    kind = "view" if name.endswith(".v56") else "picture"
    for opening in (
        lambda: pixmoor.open(path, **arguments),
        lambda: pixmoor.open_bytes(data, kind, **arguments),
    ):
        with pytest.raises(pixmoor.DataError) as raised:
            opening()
        assert isinstance(raised.value, ValueError)
        assert text == f"pixmoor-export: {path}: {raised.value}\n"
    assert raised.value.filename is None  # from bytes, no file is named


@pytest.mark.parametrize(
    "name, data, arguments, flags", BROKEN_AT_DECODE, ids=[case[0] for case in BROKEN_AT_DECODE]
)
def test_bad_data_at_decoding_raises_the_exporters_text(tmp_path, name, data, arguments, flags):
    path = tmp_path / name
    path.write_bytes(data)
    text = export_error("-o", tmp_path / "cell.png", *flags, path)
    cell = pixmoor.open(path, **arguments).loops[0][0]
    for _ in range(2):  # a failed decoding leaves nothing behind that a second one would use
        with pytest.raises(pixmoor.DataError) as raised:
            cell.pixels
        assert text == f"pixmoor-export: {path}: {raised.value}\n"
        assert raised.value.filename == str(path)
    with pytest.raises(pixmoor.DataError):
        cell.to_pil()


def test_missing_files_raise_file_errors_naming_the_file(tmp_path, fixtures):
    missing = tmp_path / "missing.v56"
    cases = [
        (lambda: pixmoor.open(missing), missing),
        (
            lambda: pixmoor.open(fixtures / "cells.v56", palettes=[missing.with_suffix(".pal")]),
            missing.with_suffix(".pal"),
        ),
        (lambda: pixmoor.open_bytes(b"", "view", palettes=[missing]), missing),
    ]
    for opening, named in cases:
        with pytest.raises(pixmoor.FileError) as raised:
            opening()
        error = raised.value
        assert isinstance(error, OSError) and isinstance(error, pixmoor.Error)
        assert (str(error), error.errno, error.filename) == (
            "File not found",
            errno.ENOENT,
            str(named),
        )
    assert export_error("--info", missing) == f"pixmoor-export: {missing}: File not found\n"


def test_file_errors_carry_the_systems_errno(tmp_path):
    plain = tmp_path / "plain.v56"
    plain.write_bytes(b"\0")
    cases = [
        (plain / "inside.v56", "Invalid filename", errno.ENOTDIR),
        (tmp_path, "File access denied", errno.EACCES),
    ]
    for name, text, number in cases:
        with pytest.raises(pixmoor.FileError) as raised:
            pixmoor.open(name, kind="view")
        error = raised.value
        assert (str(error), error.errno, error.filename) == (text, number, str(name))


def test_arguments_the_module_cannot_use(tmp_path):
    with pytest.raises(ValueError, match="^Cannot tell a view from a picture by this name"):
        pixmoor.open(tmp_path / "cells.bin")
    with pytest.raises(ValueError, match="kind must be"):
        pixmoor.open_bytes(b"", "sprite")
    with pytest.raises(ValueError, match="max_pixels"):
        pixmoor.open_bytes(b"", "view", max_pixels=0)
    with pytest.raises(TypeError, match="palettes"):
        pixmoor.open_bytes(b"", "view", palettes="warm.pal")


def test_a_cut_cell_says_how_many_pixels_it_lacks(tmp_path):
    """Pixel data that ends early is no error: the pixels are index 0 there, and the cell says
    how many, as pixmoor-export's --info and its warning do."""
    path = tmp_path / "cut.v56"
    path.write_bytes(view_bytes(4, 4, pixels=b"\x05" * 6))
    cell = pixmoor.open(path).loops[0][0]
    assert cell.missing_pixels == 10
    assert cell.pixels == b"\x05" * 6 + b"\x00" * 10
    text = export_error("--strict", "-o", tmp_path / "cut.png", path)
    assert "the data ends early, 10 of 16 pixels missing (index 0)" in text
    whole = tmp_path / "whole.v56"
    whole.write_bytes(view_bytes(2, 2, pixels=b"\x01" * 4))
    assert pixmoor.open(whole).loops[0][0].missing_pixels == 0


def test_a_cut_palette_says_what_it_lacks(tmp_path, fixtures):
    """A palette file, or a resource's own palette block, that ends early is no error either:
    the resource lists the warnings pixmoor-export prints for it, in the same words."""
    cut = tmp_path / "cut.pal"
    cut.write_bytes((fixtures / "four.pal").read_bytes()[:-2])
    path = tmp_path / "cells.v56"
    path.write_bytes(view_bytes(2, 2, pixels=b"\x01" * 4))
    resource = pixmoor.open(path, palettes=[cut])
    assert len(resource.palette_warnings) == 1
    name, text = resource.palette_warnings[0]
    assert name == str(cut)
    line = export_error("--strict", "--palette", cut, "-o", tmp_path / "cells.png", path)
    assert line == f"pixmoor-export: {cut}: {text}\n"
    assert text.startswith("warning: the palette ends early, 1 of 40 colours missing")
    assert pixmoor.open_bytes(
        path.read_bytes(), "view", palettes=[cut.read_bytes()]
    ).palette_warnings == [(None, text)]
    assert pixmoor.open(path).palette_warnings == []
