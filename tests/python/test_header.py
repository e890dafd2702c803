"""evaluate_header_input end to end, through ctypes as a host calls it."""
import ctypes

import pytest

from quillmar import CEvalResult, Finding
from fresh_process import messages, run

SQL, BOT = 8, 64
HEADER_VALUE = 4
ATTACK = "1' union select 2"
HEADER_TARGET = "torvane::evaluation::input_analysis::header"


@pytest.mark.parametrize("name, value, rules, expected", [
    ("Content-Length", "1234", 1023, []),
    ("x-custom", ATTACK, SQL, [Finding(SQL, HEADER_VALUE, 90.0, ("SQLI-UNION-SELECT",))]),
    ("User-Agent", f"{ATTACK} Nikto Zeus", SQL | BOT, [Finding(BOT, HEADER_VALUE, 90.0, ("Nikto",))]),
    ("user-agent", ATTACK, SQL | BOT, []),                     # no bot named: nothing at all
    ("user-agent", "close", SQL | BOT, []),                   # safe before the bot check
    ("Connection", "keep-alive", 1023, []),
    # A quoted-pair: the escaped backslash leaves the quote after it closing the value.
    ("content-type", 'a/b; c="x\\\\" \' union select 2"', SQL,
     [Finding(SQL, HEADER_VALUE, 90.0, ("SQLI-UNION-SELECT",))]),
    ("x-custom", "QUJD" * 1100, 1023, []),                     # binary
])
def test_findings(q, name, value, rules, expected):
    assert q.evaluate_header(name, value, rules) == expected


def test_worth_watching(q):
    assert q.evaluate_header("x-custom", ATTACK, SQL, True) == [Finding(SQL, HEADER_VALUE, 10.0, ())]


@pytest.mark.parametrize("name, value, rules, message", [
    (None, b"v", SQL, "assertion failed: !header_name.is_null()"),
    (b"n", None, SQL, "assertion failed: !header_value.is_null()"),
    (None, None, SQL, "assertion failed: !header_name.is_null()"),
    (b"n\xff", b"v\xff", SQL, "Failed to convert header_name string: invalid utf-8 sequence of 1 bytes from index 1"),
    (b"n", b"v\xc3", SQL, "Failed to convert header_value string: incomplete utf-8 byte sequence from index 1"),
    (b"n", b"v", 0, "Failed _evaluate_header_input: Failed to convert rule_set"),
    (b"n", b"v", 1024, "Failed _evaluate_header_input: Failed to convert rule_set"),
])
def test_argument_failures(lib, name, value, rules, message):
    count = ctypes.c_uint64(7)
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_header_input(name, value, rules, False, ctypes.byref(count), ctypes.byref(results)) == -1
    assert lib.last_error()[1] == message
    assert count.value == 7 and not results  # untouched


def test_null_out_parameters(lib):
    results = ctypes.POINTER(CEvalResult)()
    count = ctypes.c_uint64()
    assert lib.evaluate_header_input(b"n", b"v", SQL, False, None, ctypes.byref(results)) == -1
    assert lib.last_error()[1] == "assertion failed: !out_count.is_null()"
    assert lib.evaluate_header_input(b"n", b"v", SQL, False, ctypes.byref(count), None) == -1
    assert lib.last_error()[1] == "assertion failed: !out_results.is_null()"


def test_log_lines(dirs):
    run("""
        assert lib.init_with_options(True, B("logs"), b"trace") == 0
        q.evaluate_header("Connection", "keep-alive", 8)
        q.evaluate_header("Authorization", "Basic dXNlcjpwYXNz", 8)
        q.evaluate_header("User-Agent", "Nikto", 64)
        q.evaluate_header("User-Agent", "curl", 64)
        q.evaluate_header("x-a", "1' union select 2", 8, True)
        q.evaluate_header("x-a", "1' union select 2", 8)
        q.evaluate_header("x-a", "plain", 8)
        q.evaluate_header("x\\nb", "QUJD" * 1100, 8)
    """, logs=dirs("logs"))
    found = [(level, message) for level, target, message in messages(dirs("logs")) if target == HEADER_TARGET]
    assert found == [
        ("TRACE", "check_header - is safe: true. name: 'Connection'. value: keep-alive"),
        ("TRACE", "check_header - is safe: true. name: 'Authorization'. value: <redacted: 18 bytes>"),
        ("DEBUG", "bot-blocker - Evaluated 'HeaderValue' for bad bot. score: 90. name: 'User-Agent'. value: Nikto"),
        ("TRACE", "bot-blocker - Evaluated 'HeaderValue' for bad bot. score: 0. name: 'User-Agent'. value: curl"),
        ("DEBUG", "sql-injection - Evaluated 'HeaderValue' using fast path. score: 10. name: 'x-a'. "
                  "value: 1' union select 2"),
        ("DEBUG", "sql-injection - Evaluated 'HeaderValue'. score: 90. prefer_worth_watching: false. name: 'x-a'. "
                  "value: 1' union select 2"),
        ("TRACE", "sql-injection - Evaluated 'HeaderValue'. score: 0. prefer_worth_watching: false. name: 'x-a'. "
                  "value: plain"),
        ("TRACE", "check_header - binary data detected, skipping rules. name: 'x\\nb'. value: " + "QUJD" * 32),
    ]
