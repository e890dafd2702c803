#!/usr/bin/python3
"""Reads the LeakSanitizer reports that the Python end-to-end tests left (one file per process, see
CMakeLists.txt: LSAN log_path under the sanitizer build) and fails on every leak that the library
took part in: a leaked block with a frame of the library (a source file of src/, or libquillmar) in
its allocation stack. Leaks of the interpreter itself (allocated by Python, never by a call into the
library) are counted and passed over: the interpreter does not free everything when it exits, and
that is not the library's doing.

    check-leaks.py LOG_DIR         exit 1 when the library leaked (no report at all: nothing leaked)
    check-leaks.py --self-test     shows that a leak made through the library is caught
"""
import os
import re
import subprocess
import sys
import tempfile

REPORT = re.compile(r"^(Direct|Indirect) leak of \d+ byte\(s\) in \d+ object\(s\) allocated from:")
# A frame of the library: symbolized, it names a source file of src/ (built from this tree);
# unsymbolized, the module.
LIBRARY_MARKS = (os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "src") + os.sep,
                 "libquillmar")


def leak_blocks(text):
    """Each leak report of one file: its heading and its frames."""
    blocks, current = [], None
    for line in text.splitlines():
        if REPORT.match(line):
            current = [line]
            blocks.append(current)
        elif current is not None and line.strip().startswith("#"):
            current.append(line)
        else:
            current = None
    return blocks


def check(directory):
    files = [os.path.join(directory, f) for f in sorted(os.listdir(directory))] if os.path.isdir(directory) else []
    ours, theirs = [], 0
    for path in files:
        with open(path, errors="replace") as f:
            for block in leak_blocks(f.read()):
                if any(mark in frame for frame in block[1:] for mark in LIBRARY_MARKS):
                    ours.append((path, block))
                else:
                    theirs += 1
    for path, block in ours:
        print(f"{path}:\n  " + "\n  ".join(block))
    print(f"{len(files)} process reports, {len(ours)} leaks through the library, "
          f"{theirs} leaks of the interpreter itself passed over")
    return 1 if ours else 0


def self_test():
    """Findings of evaluate_input that are never released must be caught. (A block of _allocate is
    no test: _allocate ends in a tail call to malloc, so no frame of the library is on its stack.)"""
    library = os.environ["QUILLMAR_LIBRARY"]
    with tempfile.TemporaryDirectory() as directory:
        env = dict(os.environ, LSAN_OPTIONS=f"exitcode=0:log_path={directory}/leak")
        code = (f"import ctypes; lib = ctypes.CDLL({library!r}); "
                "count = ctypes.c_uint64(); results = ctypes.c_void_p(); "
                "assert lib.evaluate_input(b\"1' union select 2\", 9, 8, False, "
                "ctypes.byref(count), ctypes.byref(results)) == 0 and count.value == 1; results = None")
        subprocess.run([sys.executable, "-c", code], env=env, check=True)
        found = check(directory)
    if found != 1:
        print("the leak of unreleased findings was not reported")
        return 1
    print("self-test: a leak through the library is reported")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    return check(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
