"""The exporter's writers from Python: for the samples and encoder-made files, each writer gives
the very bytes pixmoor-export writes with the same options, and the same error texts."""

import json
import struct

import pytest

import pixmoor
from conftest import SAMPLES, export_error, run, EXPORT, view_bytes

# (folder, file, flags for both: palettes applied first, the prefix)
RESOURCES = [
    ("samples", "walker.v56", ()),
    ("samples", "balls.v56", ("warm.pal",)),
    ("samples", "gems.p56", ()),
    ("samples", "tiles.p56", ()),
    ("samples", "standalone/balls.v56", ("--standalone",)),
    ("fixtures", "cells.v56", ()),
    ("fixtures", "moved.v56", ("three.pal",)),
    ("fixtures", "cells.p56", ()),
]

# (id, the module's call, the exporter's flags, the files the exporter writes): every writer
# with its options, each also with the ones it leaves at their defaults.
WRITERS = [
    ("png", lambda r: [r.export_cell()], ["-o", "out.png"], ["out.png"]),
    (
        "png-options",
        lambda r: [r.export_cell(1, 2, scale=3, transparent=True)],
        ["--loop", "1", "--cell", "2", "--scale", "3", "--transparent", "-o", "out.png"],
        ["out.png"],
    ),
    (
        "bmp",
        lambda r: [r.export_cell(3, 9, format="bmp")],
        ["--loop", "3", "--cell", "9", "-o", "out.bmp"],
        ["out.bmp"],
    ),
    ("gif", lambda r: [r.export_gif()], ["-o", "out.gif"], ["out.gif"]),
    (
        "gif-options",
        lambda r: [r.export_gif(1, scale=2, transparent=True, delay=80)],
        ["--loop", "1", "--scale", "2", "--transparent", "--delay", "80", "-o", "out.gif"],
        ["out.gif"],
    ),
    (
        "sheet",
        lambda r: list(r.export_sheet("sheet.png")),
        ["--sheet", "sheet.png"],
        ["sheet.png", "sheet.json"],
    ),
    (
        "sheet-options",
        lambda r: list(r.export_sheet("sheet.png", scale=2, transparent=True)),
        ["--sheet", "sheet.png", "--scale", "2", "--transparent"],
        ["sheet.png", "sheet.json"],
    ),
    *[
        (
            f"palette-{f}",
            lambda r, f=f: [r.export_palette(f, "colours")],
            ["--palette-out", f"colours.{f}"],
            [f"colours.{f}"],
        )
        for f in ("gpl", "act", "jasc", "json")
    ],
    (
        "thumbnail",
        lambda r: [r.export_thumbnail(40)],
        ["--thumbnail", "40", "-o", "t.png"],
        ["t.png"],
    ),
]


def opened(base, name, flags):
    palettes = [base / f for f in flags if f.endswith(".pal")]
    exporter_flags = [
        a for f in flags for a in (("--palette", base / f) if f.endswith(".pal") else (f,))
    ]
    return pixmoor.open(base / name, palettes=palettes), exporter_flags


@pytest.mark.parametrize(
    "folder, name, flags", RESOURCES, ids=["-".join([r[1], *r[2]]) for r in RESOURCES]
)
@pytest.mark.parametrize(
    "writer, call, writer_flags, outputs", WRITERS, ids=[w[0] for w in WRITERS]
)
def test_each_writer_gives_the_exporters_bytes(
    fixtures, tmp_path, folder, name, flags, writer, call, writer_flags, outputs
):
    base = SAMPLES if folder == "samples" else fixtures
    resource, exporter_flags = opened(base, name, flags)
    done = run([EXPORT, *exporter_flags, *writer_flags, base / name], cwd=tmp_path)
    try:
        got = call(resource)
    except pixmoor.Error as error:
        assert done.returncode == 1, f"the exporter wrote what the module refused: {error}"
        assert done.stderr.decode().endswith(f": {error}\n")
        return
    assert done.returncode == 0, done.stderr.decode()
    expected = [(tmp_path / output).read_bytes() for output in outputs]
    assert [g.encode() if isinstance(g, str) else g for g in got] == expected


def test_limits_and_errors_are_the_exporters(tmp_path):
    path = tmp_path / "cells.v56"
    path.write_bytes(view_bytes(5, 3, loops=2, cells=3, cell_record_size=0, pixels=bytes(15)))
    resource = pixmoor.open(path, max_pixels=40)
    cases = [
        (lambda: resource.export_cell(scale=3), ["--scale", "3", "-o", tmp_path / "x.png"]),
        (lambda: resource.export_gif(), ["-o", tmp_path / "x.gif"]),
        (lambda: resource.export_sheet(), ["--sheet", tmp_path / "x.png"]),
    ]
    for call, flags in cases:
        with pytest.raises(pixmoor.DataError) as raised:
            call()
        assert (
            export_error("--max-pixels", "40", *flags, path)
            == f"pixmoor-export: {path}: {raised.value}\n"
        )
    for call in (
        lambda: resource.export_cell(format="gif"),
        lambda: resource.export_cell(scale=17),
        lambda: resource.export_palette("pal"),
        lambda: resource.export_thumbnail(0),
        lambda: resource.export_gif(delay=-1),
    ):
        with pytest.raises(ValueError):
            call()


def png_chunks(data):
    """The chunks of a PNG as (type, data), in the file's order."""
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        chunks.append((kind.decode(), data[at + 8 : at + 8 + length]))
        at += 12 + length
    return chunks


def test_cell_pngs_state_their_origin_and_sheets_carry_sprite_tools_keys():
    resource = pixmoor.open(SAMPLES / "walker.v56")
    for loop, cells in enumerate(resource.loops):
        for index, cell in enumerate(cells):
            chunks = png_chunks(resource.export_cell(loop, index, scale=3, transparent=True))
            kinds = [kind for kind, _ in chunks]
            assert kinds[kinds.index("tRNS") + 1 : kinds.index("IDAT")] == ["grAb"]
            x, y = struct.unpack(">ii", dict(chunks)["grAb"])
            assert (x, y) == (
                (cell.width // 2 - cell.x_shift) * 3,
                (cell.height - cell.y_shift) * 3,
            )
    png, text = resource.export_sheet("walk.png", scale=2)
    assert "grAb" not in dict(png_chunks(png))
    assert "grAb" not in dict(png_chunks(resource.export_thumbnail(32)))
    sheet = json.loads(text)
    assert sheet["meta"] == {
        "image": "walk.png",
        "size": {"w": sheet["width"], "h": sheet["height"]},
        "scale": "2",
    }
    assert len(sheet["frames"]) == len(sheet["cells"]) == len(resource.cells())
    for frame, cell in zip(sheet["frames"], sheet["cells"]):
        assert frame == {
            "filename": f"loop-{cell['loop']}-cell-{cell['cell']}",
            "frame": {"x": cell["x"], "y": cell["y"], "w": cell["width"], "h": cell["height"]},
            "duration": 100,
            "sourceSize": {"w": cell["width"], "h": cell["height"]},
        }
