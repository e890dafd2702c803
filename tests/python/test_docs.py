"""The examples of docs/ run as written: each page's Python examples in order in a fresh interpreter
(doctest where they show output), each C and C++ program compiled against the library and run, its
output compared with the `output` block that follows it."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from fresh_process import ENVIRONMENT_VARIABLES, ROOT

DOCS = os.path.join(ROOT, "docs")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)
COMPILERS = {"c": ("cc", []), "cpp": ("c++", ["-std=c++17"])}


def blocks(page):
    """(language, code, line number, the output block right after it or None) of each fenced block."""
    with open(os.path.join(DOCS, page), encoding="utf-8") as f:
        text = f.read()
    found = [(m.group(1), m.group(2), text.count("\n", 0, m.start()) + 2, m.end()) for m in FENCE.finditer(text)]
    out = []
    for n, (language, code, line, end) in enumerate(found):
        following = found[n + 1] if n + 1 < len(found) else None
        output = None
        if following and following[0] == "output" and text[end:text.index("```", end + 1)].strip() == "":
            output = following[1]
        out.append((language, code, line, output))
    return out


PAGES = sorted(name for name in os.listdir(DOCS) if name.endswith(".md"))
PYTHON_PAGES = [page for page in PAGES if any(language == "python" for language, *_ in blocks(page))]
PROGRAMS = [(page, line) for page in PAGES for language, _, line, _ in blocks(page) if language in COMPILERS]

# Runs one page's Python blocks in one namespace: doctest for blocks with prompts, plain code otherwise.
RUNNER = r"""
import doctest, re, sys
page, = sys.argv[1:]
text = open(page, encoding="utf-8").read()
namespace = {"__name__": "__docs__"}
runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
parser = doctest.DocTestParser()
for m in re.finditer(r"^```python\n(.*?)^```$", text, re.S | re.M):
    line = text.count("\n", 0, m.start()) + 1
    code = m.group(1)
    if code.lstrip().startswith(">>>"):
        test = parser.get_doctest(code, namespace, f"{page}:{line}", page, line)  # runs on a copy of namespace
        runner.run(test, clear_globs=False)
        namespace.update(test.globs)
    else:
        exec(compile("\n" * line + code, page, "exec"), namespace)
failed, _ = runner.summarize(verbose=False)
sys.exit(1 if failed else 0)
"""


def environment():
    env = {k: v for k, v in os.environ.items() if k not in ENVIRONMENT_VARIABLES}
    env["PYTHONPATH"] = os.path.join(ROOT, "python")
    return env


def test_every_page_has_runnable_examples():
    assert {"host-guide.md", "limits.md", "threads-fork-exit.md", "python-package.md"} <= set(PYTHON_PAGES)
    assert len(PROGRAMS) >= 8


@pytest.mark.parametrize("page", PYTHON_PAGES)
def test_python_examples(page, tmp_path):
    done = subprocess.run([sys.executable, "-c", RUNNER, os.path.join(DOCS, page)], cwd=tmp_path, env=environment(),
                          capture_output=True, timeout=300)
    assert done.returncode == 0, (done.stdout + done.stderr).decode(errors="replace")


@pytest.mark.parametrize("page, line", PROGRAMS, ids=[f"{page}:{line}" for page, line in PROGRAMS])
def test_c_programs(page, line, tmp_path, lib):
    language, code, _, output = next(b for b in blocks(page) if b[2] == line)
    compiler, flags = COMPILERS[language]
    if shutil.which(compiler) is None:
        pytest.skip(f"no {compiler}")
    library = os.path.realpath(lib.path)
    source = tmp_path / f"example.{language}"
    source.write_text(code)
    generated = os.path.join(os.environ.get("QUILLMAR_BINARY_DIR", os.path.join(ROOT, "build")), "generated")
    if os.environ.get("QUILLMAR_SANITIZED") == "1":
        flags = flags + ["-fsanitize=address,undefined"]
    build = subprocess.run([compiler, *flags, "-Wall", "-Wextra", "-Werror", "-pthread", "-I",
                            os.path.join(ROOT, "include"), "-isystem", generated, str(source), library,
                            f"-Wl,-rpath,{os.path.dirname(library)}", "-o", str(tmp_path / "example")],
                           capture_output=True, timeout=300)
    assert build.returncode == 0, build.stderr.decode(errors="replace")
    done = subprocess.run([str(tmp_path / "example")], cwd=tmp_path, env=environment(), capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    if output is not None:
        assert done.stdout.decode() == output
