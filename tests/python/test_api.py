"""The package's face: the program's version, a dir() of the public API only, a docstring on
every public thing, and type stubs that name the same API."""

import ast
import inspect
from pathlib import Path

import pixmoor
from conftest import export

PUBLIC = set(pixmoor.__all__)


def test_version_is_the_programs():
    assert pixmoor.__version__ == export("--version").decode().split()[-1]


def test_dir_shows_the_public_api_only():
    shown = set(dir(pixmoor)) - {"pil"}  # the plugin, where a test imported it
    assert shown == PUBLIC | {"__version__"}


def test_every_public_attribute_has_a_docstring():
    missing = []
    for name in sorted(PUBLIC):
        thing = getattr(pixmoor, name)
        if not (inspect.isclass(thing) or callable(thing)):
            continue  # a constant: its comment is in the source
        if not inspect.getdoc(thing):
            missing.append(name)
        if inspect.isclass(thing) and not issubclass(thing, Exception):
            missing += [
                f"{name}.{member}"
                for member, value in vars(thing).items()
                if not member.startswith("_")
                and not inspect.getdoc(value)
                and not isinstance(value, (type(None), int, str))
            ]
    assert missing == []


def test_the_stubs_name_the_public_api():
    stubs = ast.parse((Path(pixmoor.__file__).parent / "__init__.pyi").read_text())
    named = {node.name for node in stubs.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    named |= {node.target.id for node in stubs.body if isinstance(node, ast.AnnAssign)}
    assert named == PUBLIC | {"__version__"}
    assert (Path(pixmoor.__file__).parent / "py.typed").exists()
