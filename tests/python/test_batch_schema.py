"""The committed Python batch tables are exactly what flatc generates from schema/batch.fbs."""
import filecmp
import os
import subprocess

ROOT = os.environ.get("QUILLMAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def test_generated_python_matches_the_schema(tmp_path):
    flatc = os.environ.get("QUILLMAR_FLATC", "flatc")
    subprocess.run([flatc, "--python", "-o", str(tmp_path), os.path.join(ROOT, "schema", "batch.fbs")], check=True)
    generated = tmp_path / "quillmar" / "batch"
    committed = os.path.join(ROOT, "python", "quillmar", "batch")
    names = sorted(n for n in os.listdir(generated))
    assert sorted(n for n in os.listdir(committed) if n.endswith(".py")) == names
    _, mismatch, errors = filecmp.cmpfiles(generated, committed, names, shallow=False)
    assert (mismatch, errors) == ([], []), "regenerate with: flatc --python -o <tmp> schema/batch.fbs"
