"""The errors of the pixmoor package. Their text is the program's own, as the window and
pixmoor-export show it; ``filename`` names the file concerned (None for bytes)."""

import os


def frames_too_large(pixels, limit):
    """The text of the frames of one image refused beyond the resource limit."""
    return f"Frames too large to read together ({pixels} pixels, more than the limit of {limit})"


def _name(filename):
    return None if filename is None else os.fsdecode(filename)


class Error(Exception):
    """Every error a resource or palette can cause."""


class DataError(Error, ValueError):
    """The bytes of a resource are at fault: a record outside the data, a cell too large."""

    def __init__(self, text, filename=None):
        super().__init__(text)
        self.filename = _name(filename)


class FileError(Error, OSError):
    """A file could not be opened or read. ``errno`` is set where the system's error is known."""

    def __init__(self, errno, text, filename=None):
        super().__init__(errno, text, _name(filename))

    def __str__(self):
        return self.strerror


for _error in (Error, DataError, FileError):
    _error.__module__ = "pixmoor"
