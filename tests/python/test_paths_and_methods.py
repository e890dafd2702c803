"""The path-traversal rule, the file-path security bypass check and the method-tampering check as a
host sees them, with their failures and log lines."""
import pytest

from quillmar import Finding
from fresh_process import guard_lines, messages, run, without_traces

PARAMETER_VALUE, METHOD, URI_PATH, PATH, TAMPERING = 9, 7, 10, 2, 256
BYPASS_TARGET = "torvane::evaluation::rules::path_traversal::semantic_file_security_bypass"


@pytest.mark.parametrize("text, input_type, expected", [
    ("../../etc/passwd", PARAMETER_VALUE, [Finding(2, 9, 90.0, ("10A-1-1", "3000-12"))]),
    ("../../etc/passwd", URI_PATH, [Finding(2, 10, 90.0, ("3000-12",))]),
    ("hello world", PARAMETER_VALUE, []),
])
def test_path_traversal_rule(q, text, input_type, expected):
    assert q.evaluate(text, input_type, PATH) == expected


@pytest.mark.parametrize("path, is_custom_code, bypass", [
    ("report.txt::$DATA", 0, True),
    ("report.txt::$data", 1, False),
    ("C:\\Windows\\win.ini", 1, True),
    ("C:\\Windows\\win.ini", 0, False),
    ("C:/WINDOWS/system32/config/sam", 1, True),
    ("C:\\Windows\\System32\\", 1, False),
    ("..\\..\\Users\\u1\\NTUSER.DAT", 1, True),
    ("../../../etc/passwd", 1, True),       # the Unix names whatever the separators
    ("/proc/self/environ", 1, True),
    ("a.../x", 1, False),                   # cannot be normalized: searched as written
    ("x.../../../etc/passwd", 1, True),
    ("", 1, False),
    ("/etc/passwd", 0xFE, False),           # only the lowest bit of a bool counts
])
def test_file_security_bypass(lib, path, is_custom_code, bypass):
    assert lib.does_file_path_bypass_security(path.encode(), is_custom_code) is bypass


@pytest.mark.parametrize("method, tampering", [
    ("GET", False), ("get", False), ("baseline-control", False),
    ("GETS", True), ("", True), ("GE", True), (" GET", True), ("VERSION_CONTROL", True), ("ABCDEFGHIJKL", True),
    ("BASELINE-CONTROLS", True), ("GÉT", True),
])
def test_method_tampering(q, method, tampering):
    assert q.is_method_tampering(method) is tampering


def test_the_method_tampering_rule_reports_nothing(q):
    assert q.evaluate("FOO", METHOD, TAMPERING) == []


def test_failures(lib):
    assert lib.does_file_path_bypass_security(None, 1) is False
    assert lib.last_error()[1] == "path_text was null"
    assert lib.does_file_path_bypass_security(b"C:\\\xff", 1) is False
    assert lib.last_error()[1] == "Failed to convert path_text string: invalid utf-8 sequence of 1 bytes from index 3"
    assert lib.is_method_tampering(None) is False
    assert lib.last_error()[1] == "input was null"
    assert lib.is_method_tampering(b"G\xc3") is False
    assert lib.last_error()[1] == "Failed to convert method string: incomplete utf-8 byte sequence from index 1"


def test_log_lines(dirs):
    run("""
        assert lib.init_with_options(True, B("logs"), b"trace") == 0
        assert q.does_file_path_bypass_security("", True) is False       # nothing logged
        assert q.does_file_path_bypass_security("x::$DATA", False)
        assert not q.does_file_path_bypass_security("C:/Windows/win.ini", False)
        assert q.does_file_path_bypass_security("C:/Windows/./win.ini", True)
        assert not q.does_file_path_bypass_security("a.../x", True)
        assert not lib.does_file_path_bypass_security(None, 1)
        assert not lib.is_method_tampering(None)
    """, logs=dirs("logs"))
    found = without_traces(messages(dirs("logs")))
    assert [line for line in found if line[1] == BYPASS_TARGET] == [
        ("DEBUG", BYPASS_TARGET, "is_dangerous_path - result: true. is_custom_code: false. path: x::$DATA"),
        ("TRACE", BYPASS_TARGET, "is_dangerous_path - result: false. is_custom_code: false. path: C:/Windows/win.ini"),
        ("DEBUG", BYPASS_TARGET, "is_dangerous_path - result: true. is_custom_code: true. path: C:/Windows/./win.ini"),
        ("TRACE", BYPASS_TARGET, "is_dangerous_path - result: false. is_custom_code: true. path: a.../x"),
    ]
    assert [line for line in found if line[0] == "ERROR"] == [
        *guard_lines("path_text was null",
                     ("does_file_path_bypass_security", "quillmar_c::path_semantic_file_security_bypass")),
        *guard_lines("input was null", ("is_method_tampering", "quillmar_c::method_tampering")),
    ]
