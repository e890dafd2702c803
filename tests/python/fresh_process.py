"""Running scenarios in a fresh interpreter (initialization happens once per process) and reading
the log file back."""
import datetime
import json
import os
import re
import subprocess
import sys
import textwrap

import pytest

ROOT = os.environ.get("QUILLMAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

VERSION_TEXT = "1.1.7 (build info: python-bindings-v0.15.0)"
INIT_TARGET = "torvane::agent_config::agent_init"
LOGGING_TARGET = "torvane::agent_config::logging"
PANIC_TARGET = "quillmar_c::panic_error"
INPUT_TARGET = "torvane::evaluation::input_analysis::input"
PARAMETER_VALUE, COOKIE_VALUE, SQL = 9, 2, 8
ENVIRONMENT_VARIABLES = ("QUILLMAR_TORVANE_LOG_LEVEL", "QUILLMAR_TORVANE_LOG_DIR", "QUILLMAR_LOG")

PRELUDE = """
import ctypes, json, os, sys, threading
import quillmar
P = json.loads(sys.argv[1])
lib = quillmar.load()
q = quillmar.Quillmar(lib)
out = {"pid": os.getpid()}

def B(key):
    return None if P.get(key) is None else os.fsencode(P[key])

def status_and_error(status):
    return [status, lib.last_error()[1] if status != 0 else None]

def fail_evaluate():
    assert lib.evaluate_input(None, 9, 8, False, None, None) == -1
"""


def run(script, env=None, **params):
    """Runs the script after PRELUDE in a new interpreter; returns the dict it left in `out`."""
    environment = {k: v for k, v in os.environ.items() if k not in ENVIRONMENT_VARIABLES}
    environment["PYTHONPATH"] = os.path.join(ROOT, "python")
    environment.update(env or {})
    code = PRELUDE + textwrap.dedent(script) + "\nprint(json.dumps(out))\n"
    done = subprocess.run(["/usr/bin/python3", "-c", code, json.dumps(params)],
                          env=environment, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return json.loads(done.stdout.decode().splitlines()[-1])


# The sanitizer runtime of GCC 12 does not take its allocator's locks around fork(): a child forked
# while another thread allocates can hang inside the sanitizer itself. Tests that fork while other
# threads run are left to the plain build there.
forks_among_threads = pytest.mark.skipif(
    os.environ.get("QUILLMAR_SANITIZED") == "1",
    reason="the sanitizer's allocator is not fork-safe while other threads allocate")


LINE = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (ERROR|WARN|INFO|DEBUG|TRACE) \[(\S+):(\d+)\] (.*)")
NAME = re.compile(r"libquillmar_(\d{4}_\d\d_\d\d_\d{6})_(\d+)\.log")


def log_files(directory):
    return sorted(name for name in os.listdir(directory) if name.startswith("libquillmar"))


def records(directory):
    """The one log file's lines as (time, level, target, line, message); a line that does not start a
    record (a stack trace's frames) continues the message before it."""
    names = log_files(directory)
    assert len(names) == 1, names
    with open(os.path.join(directory, names[0]), "rb") as f:
        text = f.read().decode()
    out = []
    for line in text.split("\n")[:-1]:
        match = LINE.fullmatch(line)
        if match:
            out.append(list(match.groups()))
        else:
            assert out, f"first line is no record: {line!r}"
            out[-1][4] += "\n" + line
    assert text == "" or text.endswith("\n")
    return out


def messages(directory):
    return [(level, target, message) for _, level, target, _, message in records(directory)]


def guard_lines(failure, export=None):
    """The failure guard's lines for one failure, without the trace text."""
    lines = [("ERROR", PANIC_TARGET, "Setting LAST_TRACE"),
             ("ERROR", PANIC_TARGET, f"Panic during execution: {failure}"),
             ("ERROR", PANIC_TARGET, f"Setting LAST_ERROR: {failure}")]
    if export:
        lines.append(("ERROR", export[1], f"Unexpected error during '{export[0]}'"))
    return lines


def without_traces(found):
    return [(l, t, "Setting LAST_TRACE" if m.startswith("Setting LAST_TRACE: ") else m) for l, t, m in found]
