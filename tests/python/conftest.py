import os
import sys

import pytest

ROOT = os.environ.get("QUILLMAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

import quillmar  # noqa: E402


@pytest.fixture(scope="session")
def lib():
    """The raw C functions."""
    return quillmar.load()


@pytest.fixture(scope="session")
def q(lib):
    """The Python API over the same library."""
    return quillmar.Quillmar(lib)


@pytest.fixture
def dirs(tmp_path):
    made = {}

    def make(name):
        if name not in made:
            made[name] = tmp_path / name
            made[name].mkdir()
        return str(made[name])
    return make
