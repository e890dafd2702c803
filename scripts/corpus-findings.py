#!/usr/bin/python3
"""Every answer of a libquillmar.so over the shared corpus and a seeded set of generated inputs.

Two builds of the library must answer identically; this prints all their answers as text lines so
that two runs can be compared:

    scripts/corpus-findings.py LIB.so > answers.txt              # one library's answers
    scripts/corpus-findings.py --compare OLD.so NEW.so           # both, and the lines that differ

Each corpus value goes through evaluate_input under every input type (findings and worth-watching),
evaluate_header_input under a few header names, evaluate_json and evaluate_urlencoded inside small
bodies, both sink checks with the value inside a statement, and the four semantic checks. The
generated inputs are dense in what the rules look at (quotes, comments, separator controls, SQL and
shell words, non-ASCII text) and go through evaluate_input under every input type.

The corpus is read in place from shared/corpus in the nearest directory above the project (or
$QUILLMAR_CORPUS_DIR).
"""

import argparse
import ctypes
import glob
import hashlib
import json
import os
import random
import subprocess
import sys
import urllib.parse

ALL_RULES = 1023
INPUT_TYPES = range(1, 15)
HEADER_NAMES = ("user-agent", "referer", "x-custom", "content-type", "accept")


class CEvalResult(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("rule", ctypes.c_int64), ("input_type", ctypes.c_uint64), ("score", ctypes.c_double),
                ("details", ctypes.c_char * 64)]


class SinkResult(ctypes.Structure):
    _fields_ = [("start_index", ctypes.c_uint64), ("end_index", ctypes.c_uint64),
                ("boundary_overrun_index", ctypes.c_uint64), ("input_boundary_index", ctypes.c_uint64)]


def load(path):
    lib = ctypes.CDLL(os.path.abspath(path))
    results = ctypes.POINTER(CEvalResult)
    lib.evaluate_input.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_uint8,
                                   ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(results)]
    lib.evaluate_header_input.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint8,
                                          ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(results)]
    for body in (lib.evaluate_json, lib.evaluate_urlencoded):
        body.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint8, ctypes.POINTER(ctypes.c_uint64),
                         ctypes.POINTER(results)]
    lib.free_eval_result.argtypes = [results]
    sink = ctypes.POINTER(SinkResult)
    lib.check_sql_injection_query.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p,
                                              ctypes.POINTER(sink)]
    lib.check_cmd_injection_query.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p,
                                              ctypes.POINTER(sink)]
    lib.free_check_query_sink_result.argtypes = [sink]
    lib.does_command_contain_dangerous_path.argtypes = [ctypes.c_char_p]
    lib.does_command_contain_dangerous_path.restype = ctypes.c_bool
    lib.get_index_of_chained_command.argtypes = [ctypes.c_char_p]
    lib.get_index_of_chained_command.restype = ctypes.c_int64
    lib.does_file_path_bypass_security.argtypes = [ctypes.c_char_p, ctypes.c_uint8]
    lib.does_file_path_bypass_security.restype = ctypes.c_bool
    lib.is_method_tampering.argtypes = [ctypes.c_char_p]
    lib.is_method_tampering.restype = ctypes.c_bool
    return lib


def findings(lib, call, *args):
    count = ctypes.c_uint64()
    out = ctypes.POINTER(CEvalResult)()
    status = call(*args, ctypes.byref(count), ctypes.byref(out))
    if status != 0:
        return f"failed {status}"
    text = ";".join(f"{out[i].rule}/{out[i].input_type}/{out[i].score:g}/"
                    + b",".join(bytes(out[i].details).rstrip(b"\0").split(b"\0")).decode("utf-8", "replace")
                    for i in range(count.value))
    lib.free_eval_result(out)
    return text


def sink(lib, call, *args):
    out = ctypes.POINTER(SinkResult)()
    status = call(*args, ctypes.byref(out))
    if status != 0 or not out:
        return f"status {status}"
    r = out.contents
    text = f"{r.start_index},{r.end_index},{r.boundary_overrun_index},{r.input_boundary_index}"
    lib.free_check_query_sink_result(out)
    return text


def corpus_directory():
    """$QUILLMAR_CORPUS_DIR, or shared/corpus in the nearest directory above the project that has one."""
    if os.environ.get("QUILLMAR_CORPUS_DIR"):
        return os.environ["QUILLMAR_CORPUS_DIR"]
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    while os.path.dirname(here) != here:
        here = os.path.dirname(here)
        if os.path.isdir(os.path.join(here, "shared", "corpus")):
            return os.path.join(here, "shared", "corpus")
    sys.exit("no shared/corpus above the project; set QUILLMAR_CORPUS_DIR")


def corpus_values():
    directory = corpus_directory()
    files = sorted(glob.glob(os.path.join(directory, "*.jsonl")))
    if not files:
        sys.exit(f"no corpus in {directory}")
    for path in files:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                record = json.loads(line)
                yield f"{os.path.basename(path)}:{number}", record["value"], record.get("header")


PIECES = ["'", '"', "`", "/*", "*/", "*", "/", "--", "#", ";", "(", ")", "))", "..", "@", "@@", "+", "=", "|", "||",
          "&", "$", "$(", "<", ">", "\\", "\x1c", "\x1d", "\x1f", " ", "  ", "\t", "\n", "1", "0x2a", "a", "x",
          "union", "UNION", "select", "SeLeCt", "from", "all", "or", "and", "drop", "table", "insert", "into",
          "values", "sleep", "benchmark", "having", "group", "by", "dbo", "exec", "xp_cmdshell", "waitfor", "delay",
          "cat", "/etc/passwd", "ls", "wget", "bash", "-c", "cmd", "/c", "../", "..\\", "script", "<script>",
          "alert", "onerror", "javascript:", "&#x3c;", "\\u0061", "require", "process", "eval", "__proto__",
          "é", "ſ", "K", "٣", "\u00a0", "\u2028", "日本"]


def generated_values(count, seed=14):
    rng = random.Random(seed)
    for number in range(count):
        pieces = rng.choices(PIECES, k=rng.randint(1, 40))
        yield f"generated:{number}", "".join(pieces), None


def encode(value):
    return value.encode("utf-8", "surrogatepass")


def answers(lib, generated):
    """One line per (input, operation): the label, the operation and its answer."""
    for label, value, header in corpus_values():
        v = encode(value)
        for t in INPUT_TYPES:
            yield label, f"input/{t}", findings(lib, lib.evaluate_input, v, t, ALL_RULES, 0)
            yield label, f"watch/{t}", findings(lib, lib.evaluate_input, v, t, ALL_RULES, 1)
        for name in ((header,) if header else ()) + HEADER_NAMES:
            yield label, f"header/{name}", findings(lib, lib.evaluate_header_input, name.encode(), v, ALL_RULES, 0)
        quoted = encode(json.dumps(value))
        yield label, "json", findings(lib, lib.evaluate_json, b'{"k":' + quoted + b',' + quoted + b':[1]}',
                                      ALL_RULES, 0)
        form = urllib.parse.quote_plus(v).encode()
        yield label, "form", findings(lib, lib.evaluate_urlencoded, b"a=" + form + b"&" + form + b"=b", ALL_RULES, 0)
        chars = len(value)
        query = encode("SELECT * FROM t WHERE a = '" + value + "' AND b = 1")
        for db in range(1, 8):
            yield label, f"sql-sink/{db}", sink(lib, lib.check_sql_injection_query, 27, chars, db, query)
        yield label, "cmd-sink", sink(lib, lib.check_cmd_injection_query, 5, chars, encode("echo " + value + " done"))
        yield label, "dangerous-path", lib.does_command_contain_dangerous_path(v)
        yield label, "chained", lib.get_index_of_chained_command(v)
        yield label, "bypass", (lib.does_file_path_bypass_security(v, 0), lib.does_file_path_bypass_security(v, 1))
        yield label, "method", lib.is_method_tampering(v)
    for label, value, _ in generated_values(generated):
        v = encode(value)
        for t in INPUT_TYPES:
            yield label, f"input/{t}", findings(lib, lib.evaluate_input, v, t, ALL_RULES, 0)


def compare(old, new, generated):
    """Runs both libraries in their own processes and counts the lines that differ."""
    runs = [subprocess.Popen([sys.executable, __file__, lib, "--generated", str(generated)], stdout=subprocess.PIPE,
                             text=True, encoding="utf-8", errors="surrogateescape") for lib in (old, new)]
    lines = differences = 0
    for a, b in zip(runs[0].stdout, runs[1].stdout):
        lines += 1
        if a != b:
            differences += 1
            if differences <= 20:
                print(f"- {a.rstrip()}\n+ {b.rstrip()}")
    rest = runs[0].stdout.read() + runs[1].stdout.read()
    statuses = [run.wait() for run in runs]
    if rest or any(statuses):
        sys.exit(f"the runs did not end alike (exit statuses {statuses})")
    print(f"{lines} answers compared, {differences} differences")
    return differences


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("library", nargs="+", help="libquillmar.so (two with --compare)")
    parser.add_argument("--compare", action="store_true", help="compare the answers of two libraries")
    parser.add_argument("--generated", type=int, default=100000, help="how many generated inputs (default 100000)")
    args = parser.parse_args()
    if args.compare:
        if len(args.library) != 2:
            parser.error("--compare takes two libraries")
        sys.exit(1 if compare(*args.library, args.generated) else 0)
    lib = load(args.library[0])
    digest = hashlib.sha256()
    out = sys.stdout
    for label, operation, answer in answers(lib, args.generated):
        line = f"{label}\t{operation}\t{answer}\n"
        digest.update(line.encode("utf-8", "surrogateescape"))
        out.write(line)
    out.write(f"digest\t{digest.hexdigest()}\n")


if __name__ == "__main__":
    main()
