"""Hostile inputs: each is refused with its file named, exit 1, and nothing written, within the
time and memory limits every run here has."""

import json
import struct
import zlib

import pytest

from conftest import export, import_


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_header(width, height, colour_type=0):
    return b"\x89PNG\r\n\x1a\n" + chunk(
        b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    )


def zip_bomb(width, height, mebibytes):
    """A grey PNG whose IDAT inflates to so many MiB of zeros, whatever its size says."""
    packer = zlib.compressobj(9)
    block = bytes(1 << 20)
    data = b"".join(packer.compress(block) for _ in range(mebibytes)) + packer.flush()
    return png_header(width, height) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def cut(data):
    return data[: len(data) // 2]


def corrupt_gif(data):
    """The GIF with its first frame's LZW code size out of range."""
    control = data.index(b"\x21\xf9\x04", 13 + 3 * 256)
    descriptor = control + 8
    assert data[descriptor] == 0x2C
    code_size = descriptor + 10
    return data[:code_size] + b"\x0d" + data[code_size + 1 :]


def corrupt(data):
    middle = len(data) // 2
    return data[:middle] + bytes(b ^ 0x5A for b in data[middle : middle + 16]) + data[middle + 16 :]


@pytest.fixture
def exported(fixtures, tmp_path):
    """The raw view's sheet, a cell PNG and a loop GIF, as the exporter writes them."""
    original = fixtures / "raw.v56"
    export("--sheet", tmp_path / "s.png", original)
    export("--loop", "1", "--cell", "1", "-o", tmp_path / "loop-1-cell-1.png", original)
    export("--loop", "1", "-o", tmp_path / "loop-1.gif", original)
    return original


def sheet_with(folder, change):
    sheet = json.loads((folder / "s.json").read_text())
    change(sheet)
    return json.dumps(sheet).encode()


def cases(folder):
    """name: (file written, its bytes); the sheet cases keep s.png beside them."""
    png = (folder / "loop-1-cell-1.png").read_bytes()
    gif = (folder / "loop-1.gif").read_bytes()
    text = (folder / "s.json").read_bytes()

    def outside(sheet):
        sheet["cells"][0]["x"] = sheet["width"]

    def wrong_size(sheet):
        sheet["width"] += 1

    return {
        "truncated PNG": ("loop-1-cell-1.png", cut(png)),
        "corrupt PNG": ("loop-1-cell-1.png", corrupt(png)),
        "truncated GIF": ("loop-1.gif", cut(gif)),
        "corrupt GIF": ("loop-1.gif", corrupt_gif(gif)),
        "truncated JSON": ("t.json", cut(text)),
        "JSON nested 100,000 deep": ("t.json", b"[" * 100000 + b"]" * 100000),
        "rectangle outside its sheet": ("t.json", sheet_with(folder, outside)),
        "image size differs from its rectangle": ("t.json", sheet_with(folder, wrong_size)),
        "loop outside the resource": ("loop-9-cell-0.png", png),
        "cell outside the resource": ("loop-1-cell-9.png", png),
        "name that matches no cell": ("edited.png", png),
        "PNG claiming 2^31 x 2^31": ("loop-1-cell-0.png", png_header(2**31 - 1, 2**31 - 1)),
        # Refused by its header before anything is inflated.
        "zip bomb IDAT of a size past the limit": ("loop-1-cell-0.png", zip_bomb(20000, 20000, 16)),
        # Inflated only as far as its 64 x 64 pixels: grey, not the palette's colours.
        "zip bomb IDAT past its size": ("loop-1-cell-0.png", zip_bomb(64, 64, 256)),
    }


CASE_NAMES = [
    "truncated PNG",
    "corrupt PNG",
    "truncated GIF",
    "corrupt GIF",
    "truncated JSON",
    "JSON nested 100,000 deep",
    "rectangle outside its sheet",
    "image size differs from its rectangle",
    "loop outside the resource",
    "cell outside the resource",
    "name that matches no cell",
    "PNG claiming 2^31 x 2^31",
    "zip bomb IDAT of a size past the limit",
    "zip bomb IDAT past its size",
]


@pytest.mark.parametrize("case", CASE_NAMES)
def test_hostile_input_refused_and_nothing_written(exported, tmp_path, case):
    name, data = cases(tmp_path)[case]
    source = tmp_path / "in"
    source.mkdir()
    (source / "s.png").write_bytes((tmp_path / "s.png").read_bytes())
    (source / name).write_bytes(data)
    out = tmp_path / "out.v56"
    done = import_("--into", exported, "-o", out, source / name)
    assert done.returncode == 1, done.stderr.decode()
    lines = done.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    named = str(source / ("s.png" if case == "image size differs from its rectangle" else name))
    assert lines[0].startswith(f"pixmoor-import: {named}: "), lines[0]
    assert not out.exists()
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".")] == []


def test_output_equal_to_original_refused_without_force(exported, tmp_path):
    copy = tmp_path / "copy.v56"
    copy.write_bytes(exported.read_bytes())
    done = import_("--into", copy, "-o", copy, tmp_path / "s.json")
    assert done.returncode == 1
    assert b"use --force" in done.stderr
    done = import_("--force", "--into", copy, "-o", copy, tmp_path / "s.json")
    assert done.returncode == 0, done.stderr.decode()
    assert copy.read_bytes() == exported.read_bytes()


def test_bad_usage_exits_2(exported, tmp_path):
    for args in (
        ["-o", tmp_path / "o.v56", tmp_path / "s.json"],
        ["--into", exported, tmp_path / "s.json"],
        ["--new", "-o", tmp_path / "o.v56", tmp_path / "loop-1-cell-1.png"],
        ["--into", exported, "-o", tmp_path / "o.v56", "--loop", "x", tmp_path / "s.json"],
    ):
        assert import_(*args).returncode == 2, args
