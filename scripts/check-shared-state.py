#!/usr/bin/python3
"""Checks the sources for shared or per-thread state that is unsafe in a host that forks at any
moment, or that calls the library from thread-exit hooks and exit handlers:

- a function-local static with a dynamic initializer (a compiler guard: a fork while another thread
  is inside it hangs the child), std::call_once and std::once_flag: shared tables are built through
  base/once.h's Once instead;
- a thread_local that is not constinit plain data (a C++ thread-local with a destructor is gone
  before thread-exit hooks and exit handlers run): per-call state lives in base/workspace.h.

Prints each offending line and exits 1 when there is one."""
import pathlib
import re
import sys

CHECKS = [
    (re.compile(r"^\s+static\s+(?!constexpr\b|constinit\b|_assert\b)[^;()]*\b\w+\s*(=|\{)"),
     "function-local static with a dynamic initializer: use a constinit Once (base/once.h)"),
    (re.compile(r"\bstd::(call_once|once_flag)\b"), "std::call_once: use a constinit Once (base/once.h)"),
    (re.compile(r"\bthread_local\b"), None),
]
THREAD_LOCAL_OK = re.compile(r"\bconstinit\s+thread_local\s+(bool|int|[\w:]*State|[\w:]+\s*\*)\b")


def main(root):
    faults = []
    for path in sorted(pathlib.Path(root).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            code = line.split("//", 1)[0]
            for pattern, message in CHECKS:
                if not pattern.search(code):
                    continue
                if message is None:
                    if THREAD_LOCAL_OK.search(code):
                        continue
                    message = "thread_local that is not constinit plain data: use a workspace (base/workspace.h)"
                faults.append(f"{path}:{number}: {message}\n    {line.strip()}")
    print("\n".join(faults) if faults else "shared and per-thread state: ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
