"""Importing pixmoor.pil changes nothing for any other format: ordinary images in every format
Pillow can write, opened by name, by file object and from BytesIO, give the same format, size and
pixels with and without the import. Each side runs in a fresh interpreter."""

import json
import os
import random
import sys

import pytest
from PIL import Image

from conftest import run

OPEN_ALL = r"""
import hashlib, io, json, sys
from pathlib import Path
if sys.argv[2] == "with":
    import pixmoor.pil
from PIL import Image

def outcome(opening):
    try:
        with opening() as image:
            image.load()
            return [image.format, list(image.size), image.mode,
                    hashlib.sha256(image.tobytes()).hexdigest()]
    except Exception as error:
        return [type(error).__name__]

results = {}
for path in sorted(Path(sys.argv[1]).iterdir()):
    results[path.name] = [
        outcome(lambda: Image.open(path)),
        outcome(lambda: Image.open(open(path, "rb"))),
        outcome(lambda: Image.open(io.BytesIO(path.read_bytes()))),
    ]
print(json.dumps(results))
"""


def noisy(mode, size, seed):
    """An image of random pixels: the hardest case for readers that check little."""
    generator = random.Random(seed)
    bands = len(Image.new(mode, (1, 1)).getbands())
    data = bytes(generator.randrange(256) for _ in range(size[0] * size[1] * bands))
    return (
        Image.frombytes(mode, size, data)
        if mode != "1"
        else Image.frombytes("L", size, data).convert("1")
    )


def plain(mode, size):
    """An image of one colour with a band across it."""
    image = Image.new(mode, size)
    image.paste(Image.new(mode, (size[0], 3), "white" if mode != "P" else 9), (0, size[1] // 2))
    return image


IMAGES = [
    noisy("RGB", (40, 30), 1),
    noisy("L", (31, 17), 2),
    noisy("P", (40, 30), 3),
    noisy("RGBA", (13, 12), 4),
    noisy("1", (40, 30), 5),
    plain("RGB", (40, 30)),
    plain("P", (64, 48)),
    plain("L", (1, 1)),
]


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """Every image above in every other format Pillow writes that takes it, as a file."""
    folder = tmp_path_factory.mktemp("corpus")
    Image.init()
    extensions = {}
    for extension, format in Image.EXTENSION.items():
        extensions.setdefault(format, extension)
    # Pillow writes ours too once the plugin is imported (another test may have done so): those
    # are not other formats.
    for format in sorted(set(Image.SAVE) - {"V56", "P56"}):
        for number, image in enumerate(IMAGES):
            name = folder / f"{number}-{image.mode}{extensions.get(format, '.' + format.lower())}"
            try:
                image.save(name, format=format)
            except Exception:  # a mode the format cannot hold
                if name.exists():
                    name.unlink()
    return folder


def open_all(corpus, side):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    done = run([sys.executable, "-c", OPEN_ALL, corpus, side], timeout=240, env=env)
    assert done.returncode == 0, done.stderr.decode()
    return json.loads(done.stdout)


def test_every_format_opens_the_same_with_and_without_the_plugin(corpus):
    without = open_all(corpus, "without")
    with_plugin = open_all(corpus, "with")
    assert len(without) >= 80, sorted(without)  # the corpus covers Pillow's writers
    opened = sum(
        result[0] != "UnidentifiedImageError" for results in without.values() for result in results
    )
    assert opened >= 2 * len(without)
    assert with_plugin == without
