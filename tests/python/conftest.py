import os
import sys

import pytest

ROOT = os.environ.get("QUILLMAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

import quillmar  # noqa: E402


@pytest.fixture(scope="session")
def lib():
    return quillmar.load()
