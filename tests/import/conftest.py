"""What the importer's tests share: the programs, the files our encoder writes for them, and
runs under a time and memory limit."""

import os
import resource
import subprocess
from pathlib import Path

import pytest

EXPORT = os.environ["PIXMOOR_EXPORT"]
IMPORT = os.environ["PIXMOOR_IMPORT"]
SAMPLES = Path(os.environ["PIXMOOR_SAMPLES"])

# Every run of a program is held to these: a hostile input must not take more.
TIME_LIMIT = 60
MEMORY_LIMIT = 1 << 30


def _limit_memory():
    # Under the sanitizers, which reserve far more address space than this, the build says so.
    if os.environ.get("PIXMOOR_NO_MEMORY_LIMIT"):
        return
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run(command):
    """Runs a command under the limits and returns it finished; the limit names what did not
    end in time."""
    try:
        return subprocess.run(
            [str(c) for c in command],
            capture_output=True,
            timeout=TIME_LIMIT,
            preexec_fn=_limit_memory,
        )
    except subprocess.TimeoutExpired:
        pytest.fail(f"{command[0]} {command[1:4]} did not finish within {TIME_LIMIT} s")


def export(*args):
    """Runs pixmoor-export, which must succeed without a word."""
    done = run([EXPORT, *args])
    assert done.returncode == 0 and not done.stderr, done.stderr.decode()
    return done.stdout


def import_(*args):
    """Runs pixmoor-import and returns it finished."""
    return run([IMPORT, *args])


@pytest.fixture(scope="session")
def fixtures(tmp_path_factory):
    """The views and pictures that pixmoor-import-fixtures writes."""
    folder = tmp_path_factory.mktemp("fixtures")
    done = run([os.environ["PIXMOOR_IMPORT_FIXTURES"], folder])
    assert done.returncode == 0, done.stderr.decode()
    return folder
