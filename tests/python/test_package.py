"""The quillmar package as a host uses it: every family of C functions through the Python API, the
one exception with the library's message and trace, threads, memory, and where the library is found."""
import json
import os
import shutil
import subprocess
import sys
import threading

import pytest

import quillmar
from quillmar import (BatchFinding, BatchInput, DbType, Finding, GroupedFinding, InputType, QuillmarError, Rule,
                      RuleTiming, SinkResult, rule_mask)
from fresh_process import ROOT, messages, run

ATTACK = "1' union select 2"
UNION = ("SQLI-UNION-SELECT",)
SQL, BOT, XSS, POLLUTION = Rule.SQL_INJECTION, Rule.BOT_BLOCKER, Rule.REFLECTED_XSS, Rule.PROTOTYPE_POLLUTION
PARAMETER_VALUE, HEADER_VALUE = InputType.PARAMETER_VALUE, InputType.HEADER_VALUE

RULE_NAMES = ["unsafe-file-upload", "path-traversal", "reflected-xss", "sql-injection", "cmd-injection",
              "nosql-injection-mongo", "bot-blocker", "ssjs-injection", "method-tampering", "prototype-pollution"]
INPUT_TYPE_NAMES = ["CookieName", "CookieValue", "HeaderKey", "HeaderValue", "JsonKey", "JsonValue", "Method",
                    "ParameterKey", "ParameterValue", "UriPath", "UrlParameter", "MultipartName", "XmlValue",
                    "RawBody"]
DB_TYPE_NAMES = ["Unknown", "DB2", "MySQL", "Oracle", "Postgres", "Sqlite", "SqlServer"]


def test_enums_carry_the_codes_and_names_of_the_interface():
    assert [(int(r), str(r)) for r in Rule] == [(1 << i, name) for i, name in enumerate(RULE_NAMES)]
    assert [(int(t), str(t)) for t in InputType] == list(enumerate(INPUT_TYPE_NAMES, 1))
    assert [(int(d), str(d)) for d in DbType] == list(enumerate(DB_TYPE_NAMES))
    assert f"{Rule.SQL_INJECTION} in {InputType.JSON_KEY}" == "sql-injection in JsonKey"
    assert Rule.from_name("nosql-injection-mongo") is Rule.NOSQL_INJECTION_MONGO
    assert InputType.from_name("ParameterValue") is PARAMETER_VALUE and DbType.from_name("MySQL") is DbType.MYSQL
    for enum_type, name in [(Rule, "SQL_INJECTION"), (Rule, "Sql-Injection"), (InputType, "parametervalue")]:
        with pytest.raises(ValueError):
            enum_type.from_name(name)


@pytest.mark.parametrize("rules, mask", [
    (None, 1023), (Rule.SQL_INJECTION, 8), ("bot-blocker", 64), ([SQL, "reflected-xss", 64], 76),
    ({Rule.SQL_INJECTION}, 8), ([], 0), (0, 0), (1024, 1024), (2**64 - 1, 2**64 - 1),  # int masks pass as they are
])
def test_rule_masks(rules, mask):
    assert rule_mask(rules) == mask


@pytest.mark.parametrize("rules, error", [
    ("sql", ValueError), (["sql-injection", 3], ValueError), (2**64, ValueError), (-1, ValueError), (True, TypeError),
    ([1.5], TypeError),
])
def test_bad_rule_masks(rules, error):
    with pytest.raises(error):
        rule_mask(rules)


def test_single_values_headers_and_bodies(q):
    found = q.evaluate(ATTACK, PARAMETER_VALUE, [SQL, XSS])
    assert found == [Finding(SQL, PARAMETER_VALUE, 90.0, UNION)]
    assert type(found[0].rule) is Rule and type(found[0].input_type) is InputType
    assert q.evaluate(ATTACK, "ParameterValue", "sql-injection", prefer_worth_watching=True) == [
        Finding(SQL, PARAMETER_VALUE, 10.0, ())]
    assert q.evaluate(b"caf\xc3\xa9", 9) == []                                     # bytes are passed as they are
    assert q.evaluate_header("User-Agent", f"Nikto {ATTACK}", [SQL, BOT]) == [
        Finding(BOT, HEADER_VALUE, 90.0, ("Nikto",))]
    assert q.evaluate_json('{"__proto__": ["1\' union select 2"]}', [SQL, POLLUTION]) == [
        Finding(POLLUTION, InputType.JSON_KEY, 90.0, ("PROTO-POLLUTION-1",)),
        Finding(SQL, InputType.JSON_VALUE, 90.0, UNION)]
    assert q.evaluate_urlencoded("__proto__=1%27+union+select+2", ["sql-injection", "prototype-pollution"]) == [
        Finding(POLLUTION, InputType.PARAMETER_KEY, 90.0, ("PROTO-POLLUTION-1",)),
        Finding(SQL, PARAMETER_VALUE, 90.0, UNION)]
    assert q.evaluate_urlencoded("q=1%27+union+select+2") == [Finding(SQL, PARAMETER_VALUE, 90.0, UNION)]


def test_plain_batches(q):
    inputs = [BatchInput("hello", PARAMETER_VALUE), (ATTACK, "CookieValue"),
              BatchInput(f"Zeus {ATTACK} Nikto", HEADER_VALUE, "User-Agent"),
              ("x\0 Nikto", HEADER_VALUE, b"user-agent")]
    found = q.evaluate_batch(inputs, [SQL, BOT])
    assert found == [
        BatchFinding(SQL, InputType.COOKIE_VALUE, 1, 90.0, UNION),
        BatchFinding(SQL, HEADER_VALUE, 2, 90.0, UNION),
        BatchFinding(BOT, HEADER_VALUE, 2, 90.0, ("Zeus", "Nikto")),     # every match, not only the first
        BatchFinding(BOT, HEADER_VALUE, 3, 90.0, ("Nikto",)),            # a NUL byte travels inside a batch
    ]
    assert type(found[0].rule) is Rule and type(found[0].input_type) is InputType
    # Without any key, header values are judged like other values.
    assert q.evaluate_batch([("Nikto", HEADER_VALUE)], BOT) == []
    assert q.evaluate_batch([(ATTACK, PARAMETER_VALUE)], SQL, prefer_worth_watching=True) == [
        BatchFinding(SQL, PARAMETER_VALUE, 0, 10.0, ())]
    assert q.evaluate_batch([], SQL) == []
    # Equal texts share one string in the request; each input still has its own place.
    assert q.evaluate_batch([(ATTACK, PARAMETER_VALUE)] * 3, SQL) == [
        BatchFinding(SQL, PARAMETER_VALUE, i, 90.0, UNION) for i in range(3)]
    with pytest.raises(QuillmarError, match="^Cannot convert input type!$"):
        q.evaluate_batch([("a", 15)], SQL)


def test_grouped_batches_name_the_input_of_each_finding_and_timing(q):
    groups = [(PARAMETER_VALUE, ["hello", ATTACK]),
              (HEADER_VALUE, [("user-agent", f"Zeus Nikto {ATTACK}"), ("connection", "close")]),
              (InputType.JSON_VALUE, [])]
    result = q.evaluate_grouped_batch(groups, [SQL, BOT])
    assert result.findings == [
        GroupedFinding(PARAMETER_VALUE, SQL, 0, 1, 90.0, UNION),
        GroupedFinding(HEADER_VALUE, SQL, 1, 0, 90.0, UNION),          # header inputs are counted in pairs
        GroupedFinding(HEADER_VALUE, BOT, 1, 0, 90.0, ("Zeus", "Nikto"))]
    assert result.timings is None and result.elapsed_ns_by_rule() == {}

    timed = q.evaluate_grouped_batch(groups, [SQL, BOT], timing=True)
    assert timed.findings == result.findings
    assert [(t.group_index, t.input_index, t.rule) for t in timed.timings] == [
        (g, i, rule) for g, i in [(0, 0), (0, 1), (1, 0), (1, 1)] for rule in (SQL, BOT)]
    ran = [t.elapsed_ns >= 0 for t in timed.timings]
    assert ran == [True, False, True, False, True, True, True, True]  # the bot rule only runs on headers
    assert timed.elapsed_ns_by_rule() == {
        rule: sum(t.elapsed_ns for t in timed.timings if t.rule == rule and t.elapsed_ns >= 0) for rule in (SQL, BOT)}
    assert all(isinstance(t, RuleTiming) for t in timed.timings)
    assert q.evaluate_grouped_batch([], 0, timing=True).timings == []   # no groups: nothing is checked or timed
    with pytest.raises(TypeError, match="pairs"):
        q.evaluate_grouped_batch([(HEADER_VALUE, ["user-agent", "Nikto"])])
    with pytest.raises(QuillmarError, match="^invalid input type$"):
        q.evaluate_grouped_batch([(0, ["a"])])


def test_batch_buffers_built_elsewhere(q):
    from quillmar.batches import build_batch_request, read_batch_result
    request = build_batch_request([ATTACK], [9], rules=8)
    assert read_batch_result(q.evaluate_batch_buffer(bytearray(request))) == [
        BatchFinding(SQL, PARAMETER_VALUE, 0, 90.0, UNION)]
    with pytest.raises(QuillmarError, match="^Invalid batch buffer: range out of bounds"):
        q.evaluate_batch_buffer(b"\x01\x02\x03")


def test_sink_checks(q):
    query = "SELECT * FROM t WHERE name='é' AND id=1 OR 1=1"
    value = "1 OR 1=1"
    start = query.index(value)  # str positions are the characters the library counts
    for db_type in (DbType.MYSQL, "MySQL", 2):
        assert q.check_sql_injection_query(query, start, len(value), db_type) == SinkResult(
            start, start + len(value), start + 1, start)
    assert q.check_sql_injection_query("x='a\\' OR 1=1 --'", 3, 13, DbType.MYSQL) is None
    assert q.check_sql_injection_query("x='a\\' OR 1=1 --'", 3, 13, DbType.POSTGRES) == SinkResult(3, 16, 6, 2)
    assert q.check_cmd_injection_query("ping 127.0.0.1; whoami", 5, 17) == SinkResult(5, 22, 14, 5)
    assert q.check_cmd_injection_query("ping 127.0.0.1", 5, 9) is None
    for index, length in [(2**32, 1), (0, -1)]:
        with pytest.raises(ValueError):
            q.check_cmd_injection_query("a b", index, length)


def test_semantic_checks(q):
    assert q.does_command_contain_dangerous_path("cat /etc/pa''sswd") is True
    assert q.does_command_contain_dangerous_path("cat /etc/group") is False
    assert q.get_index_of_chained_command("ls; id") == 2
    assert q.get_index_of_chained_command("echo 'a;b'") is None
    assert q.does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", True) is True
    assert q.does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", False) is False
    assert q.is_method_tampering("PROPFIND") is False and q.is_method_tampering("GETS") is True


@pytest.mark.parametrize("call, export, message", [
    (lambda q: q.evaluate("abc", 9, 0), "evaluate_input", "Failed evaluate_input: Failed to convert rule_set"),
    (lambda q: q.evaluate_header("n", "v", 1024), "evaluate_header_input",
     "Failed _evaluate_header_input: Failed to convert rule_set"),
    (lambda q: q.evaluate_json('{"a":1,}'), "evaluate_json",
     'Failed evaluate_input: ParseError { details: "missing key" }'),
    (lambda q: q.evaluate_urlencoded("a=1", Rule.NOSQL_INJECTION_MONGO), "evaluate_urlencoded",
     "Failed to convert rules_mask"),
    (lambda q: q.evaluate_batch([("a", 9)], 0), "evaluate_input_batch", "Invalid rules specified"),
    (lambda q: q.evaluate_grouped_batch([(9, ["a"])], 0), "evaluate_grouped_batch", "Invalid rules specified"),
    (lambda q: q.check_sql_injection_query(b"\xff", 0, 1, 1), "check_sql_injection_query",
     "Failed to convert sql_query string: invalid utf-8 sequence of 1 bytes from index 0"),
    (lambda q: q.check_cmd_injection_query(b"a\xc3", 0, 1), "check_cmd_injection_query",
     "Failed to convert cmd_text string: incomplete utf-8 byte sequence from index 1"),
    (lambda q: q.does_command_contain_dangerous_path(b"\xff"), "does_command_contain_dangerous_path",
     "Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes from index 0"),
    (lambda q: q.get_index_of_chained_command(b"\xff"), "get_index_of_chained_command",
     "Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes from index 0"),
    (lambda q: q.does_file_path_bypass_security(b"\xff", True), "does_file_path_bypass_security",
     "Failed to convert path_text string: invalid utf-8 sequence of 1 bytes from index 0"),
    (lambda q: q.is_method_tampering(b"\xff"), "is_method_tampering",
     "Failed to convert method string: invalid utf-8 sequence of 1 bytes from index 0"),
])
def test_failures_raise_the_library_message_and_trace(lib, q, call, export, message):
    with pytest.raises(QuillmarError) as raised:
        call(q)
    error = raised.value
    assert (str(error), error.message, error.export) == (message, message, export)
    assert "\n" in error.stack_trace.strip() and "libquillmar" in error.stack_trace
    assert lib.last_error_message_length() == 0  # read, so no later call can mistake it for its own


def test_an_unread_raw_failure_is_not_taken_for_a_check_failure(lib, q):
    assert lib.is_method_tampering(None) is False  # fails, and nobody reads its error
    assert q.does_command_contain_dangerous_path("ls") is False
    assert q.get_index_of_chained_command("ls") is None


@pytest.mark.parametrize("call", [
    lambda q: q.evaluate("a\0' union select 2", 9, 8),
    lambda q: q.evaluate_header("x-a", "\0", 8),
    lambda q: q.evaluate_json(b'{"a":1}\0'),
    lambda q: q.check_cmd_injection_query("ls\0; id", 0, 1),
    lambda q: q.is_method_tampering("GET\0X"),
    lambda q: q.init_with_options("/tmp\0x"),
    lambda q: q.evaluate("\ud800", 9, 8),
])
def test_text_the_c_functions_cannot_take_whole_is_refused_before_the_call(lib, q, call):
    with pytest.raises(QuillmarError) as raised:
        call(q)
    assert raised.value.export is None and raised.value.stack_trace == ""
    assert "NUL byte at byte" in str(raised.value) or "not valid Unicode" in str(raised.value)
    assert lib.last_error_message_length() == 0


@pytest.mark.parametrize("call", [lambda q: q.evaluate(None, 9, 8), lambda q: q.evaluate(5, 9, 8),
                                  lambda q: q.is_method_tampering(None), lambda q: q.evaluate_batch([(None, 9)])])
def test_wrong_types_are_type_errors(q, call):
    with pytest.raises(TypeError):
        call(q)


def test_configuration_and_logging(dirs):
    out = run("""
        import pathlib

        def failure(call):
            try:
                call()
            except quillmar.QuillmarError as error:
                return [error.message, error.export]

        out["change_first"] = failure(lambda: q.change_log_settings(True, "debug"))
        out["missing_dir"] = failure(lambda: q.init_with_options(os.path.join(P["dir"], "missing"), "debug"))
        q.init_with_options(pathlib.Path(P["dir"]), "DEBUG")   # a failed initialization can be retried
        q.evaluate("1' union select 2", 9, "sql-injection")
        q.change_log_settings(True, "warn")
        q.evaluate("2' union select 3", 9, 8)                  # not logged at WARN
        q.change_log_settings(True, "trace")
        q.init()                                               # repeated: changes nothing
        q.evaluate("3' union select 4", 9, 8)
    """, dir=dirs("logs"))
    assert out["change_first"] == ["Failed agent re_init: re-init was called before logging was initialized",
                                   "change_log_settings"]
    assert out["missing_dir"][1] == "init_with_options"
    assert out["missing_dir"][0].startswith("Failed agent_init: log path is not a directory: ")
    found = [(level, message) for level, _, message in messages(dirs("logs"))]
    assert ("INFO", "torvane 1.1.7 (build info: python-bindings-v0.15.0) successfully initialized from options. "
                    "Log level: DEBUG.") in found
    evaluated = [message[-len(ATTACK):] for level, message in found if message.startswith("sql-injection")]
    assert evaluated == ["1' union select 2", "3' union select 4"]


def test_memory_functions(q):
    block = q.native._allocate(16)
    assert block
    q.native._deallocate(block)

    class OtherRecords(quillmar.Library):
        def __init__(self):
            self.path = "elsewhere"
            self.get_cevalresult_size = lambda: 80

    with pytest.raises(QuillmarError, match="80-byte result records"):
        quillmar.Quillmar(OtherRecords())


def test_threads_see_their_own_failures(q):
    threads, rounds = 12, 120
    barrier = threading.Barrier(threads, timeout=120)
    problems = []

    def work(n):
        bad_input, bad_method = b"a" * n + b"\xff", b"G" * n + b"\xc3"
        expected = [f"Failed to convert input string: invalid utf-8 sequence of 1 bytes from index {n}",
                    f"Failed to convert method string: incomplete utf-8 byte sequence from index {n}"]
        try:
            for i in range(rounds):
                if i % 30 == 0:
                    barrier.wait()
                seen = []
                for call in (lambda: q.evaluate(bad_input, 9, 8), lambda: q.is_method_tampering(bad_method)):
                    try:
                        call()
                    except QuillmarError as error:
                        seen.append(error.message)
                if seen != expected:
                    problems.append((n, seen))
                if q.evaluate(ATTACK, 9, 8) != [Finding(SQL, PARAMETER_VALUE, 90.0, UNION)]:
                    problems.append((n, "evaluate"))
                if q.is_method_tampering("GET") is not False or q.get_index_of_chained_command("ls") is not None:
                    problems.append((n, "checks"))
        except Exception as error:  # noqa: BLE001 - reported below
            problems.append((n, repr(error)))

    workers = [threading.Thread(target=work, args=(n,)) for n in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert problems == []


# Resident memory and the C heap's bytes in use, flat over many calls of every kind once the first
# calls have built the tables and caches. A block left unfreed per call of any one kind (a 32-byte
# sink record, 10,000 times) is far above the allowance.
LEAK_CHECK = """
import gc
from quillmar import Rule

class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]

libc = ctypes.CDLL(None)
libc.mallinfo2.restype = MallInfo2

def heap_in_use():
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

def fails(call):
    try:
        call()
    except quillmar.QuillmarError:
        return
    raise AssertionError("no failure")

attack = "1' union select * from users where 1=1 --"
calls = [
    lambda: q.evaluate(attack, 9, None),
    lambda: q.evaluate(attack, 9, 8, True),
    lambda: q.evaluate_header("User-Agent", "Nikto " + attack, None),
    lambda: q.evaluate_json('{"__proto__": ["' + attack + '"]}'),
    lambda: q.evaluate_urlencoded("a=" + attack),
    lambda: q.evaluate_batch([(attack, 9), ("Nikto", 4, "user-agent"), ("hello", 2)]),
    lambda: q.evaluate_grouped_batch([(9, [attack, "x"]), (4, [("user-agent", "Nikto")])], timing=True),
    lambda: q.check_sql_injection_query("SELECT * FROM t WHERE id=1 OR 1=1", 25, 8, 4),
    lambda: q.check_cmd_injection_query("ping 127.0.0.1; whoami", 5, 17),
    lambda: q.does_command_contain_dangerous_path("cat /etc/passwd"),
    lambda: q.get_index_of_chained_command("ls; id"),
    lambda: q.does_file_path_bypass_security("C:/Windows/win.ini", True),
    lambda: q.is_method_tampering("GETS"),
    lambda: fails(lambda: q.evaluate(b"\\xff", 9, 8)),
    lambda: fails(lambda: q.evaluate_json("{")),
    lambda: fails(lambda: q.evaluate_batch([("a", 15)], 8)),
    lambda: fails(lambda: q.is_method_tampering(b"\\xff")),
    lambda: lib.evaluate_input(None, 9, 8, False, None, None),   # a failure nobody reads: replaced by the next
]

def rounds(count):
    for i in range(count):
        calls[i % len(calls)]()

def threads_that_fail_and_exit(count):
    # Each leaves its last error unread when it ends.
    for _ in range(count):
        thread = threading.Thread(target=lambda: lib.evaluate_input(None, 9, 8, False, None, None))
        thread.start()
        thread.join()

rounds(5000)
threads_that_fail_and_exit(100)
gc.collect()
before = heap_in_use(), resident()
rounds(100000)
threads_that_fail_and_exit(500)
gc.collect()
after = heap_in_use(), resident()
out["heap"] = after[0] - before[0]
out["resident"] = after[1] - before[1]
"""


@pytest.mark.skipif(os.environ.get("QUILLMAR_SANITIZED") == "1", reason="the sanitizer's allocator keeps freed memory")
def test_no_memory_is_kept_over_many_calls():
    out = run(LEAK_CHECK)
    assert out["heap"] < 64 * 1024, out
    assert out["resident"] < 1024 * 1024, out


# Where the package finds the library, tried in a fresh interpreter with the package copied elsewhere.
FIND = """
out["found"] = quillmar.find_library()
try:
    out["loaded"] = quillmar.Quillmar().native.path
except quillmar.QuillmarError as error:
    out["error"] = str(error)
"""


def find_from(package_parent, **env):
    environment = {k: v for k, v in os.environ.items() if k not in ("QUILLMAR_LIBRARY", "PYTHONPATH")}
    environment.update(env)
    code = f"import json, quillmar\nout = {{}}\n{FIND}\nprint(json.dumps(out))"
    done = subprocess.run([sys.executable, "-c", code], cwd=package_parent, env=environment, capture_output=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return json.loads(done.stdout)


@pytest.fixture
def library_file(lib):
    return os.path.realpath(lib.path)


def test_the_library_is_found_in_order(tmp_path, library_file):
    checkout = tmp_path / "checkout"
    shutil.copytree(os.path.join(ROOT, "python", "quillmar"), checkout / "python" / "quillmar",
                    ignore=shutil.ignore_patterns("__pycache__"))
    package_parent = checkout / "python"
    # Not a checkout (no include/quillmar.h) and nothing nearby: the installed library's SONAME.
    found = find_from(package_parent)
    assert found["found"] == "libquillmar.so.1"
    assert found.get("loaded") == "libquillmar.so.1" or (
        "libquillmar not found" in found["error"] and "QUILLMAR_LIBRARY" in found["error"])
    # A checkout's build tree.
    (checkout / "include").mkdir()
    (checkout / "include" / "quillmar.h").write_text("")
    (checkout / "build").mkdir()
    os.symlink(library_file, checkout / "build" / "libquillmar.so")
    assert find_from(package_parent)["loaded"] == str(checkout / "build" / "libquillmar.so")
    # Next to the package, then inside it, win over the build tree.
    os.symlink(library_file, package_parent / "libquillmar.so")
    assert find_from(package_parent)["loaded"] == str(package_parent / "libquillmar.so")
    os.symlink(library_file, package_parent / "quillmar" / "libquillmar.so")
    assert find_from(package_parent)["loaded"] == str(package_parent / "quillmar" / "libquillmar.so")
    # The variable wins over everything, and names the only place tried.
    assert find_from(package_parent, QUILLMAR_LIBRARY=library_file)["loaded"] == library_file
    missing = str(tmp_path / "nowhere.so")
    assert find_from(package_parent, QUILLMAR_LIBRARY=missing)["error"].startswith(f"cannot load {missing}: ")
