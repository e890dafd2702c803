"""The command-injection family as a host sees it: the rule through evaluate_input, the command sink
check, the dangerous-path and chained-command checks, their failures and their log lines."""
import ctypes

import pytest
from quillmar import CmdiSinkResult, Finding, QuillmarError, SinkResult

from fresh_process import guard_lines, messages, run, without_traces

PARAMETER_VALUE, URI_PATH, CMD = 9, 10, 16
SINK_TARGET = "torvane::evaluation::rules::cmd_injection"
DANGEROUS_TARGET = "torvane::evaluation::rules::cmd_injection::semantic_dangerous_path"
CHAINED_TARGET = "torvane::evaluation::rules::cmd_injection::semantic_chained_command"


@pytest.mark.parametrize("text, prefer_worth_watching, expected", [
    ("; cat /etc/passwd", False, [Finding(16, 9, 90.0, ("PIPE-CAT-PWD", "PIPE-CHAINED-OPS"))]),
    ("net user", False, [Finding(16, 9, 90.0, ("CMD-SYSTEM-3",))]),
    ("abcde", False, []),
    ("a|ls", True, [Finding(16, 9, 10.0, ())]),
    ("a|b", True, []),
])
def test_rule(q, text, prefer_worth_watching, expected):
    assert q.evaluate(text, PARAMETER_VALUE, CMD, prefer_worth_watching) == expected


def test_rule_does_not_apply_to_uri_paths(q):
    assert q.evaluate("; cat /etc/passwd", URI_PATH, CMD) == []


def test_sink_record_layout(lib):
    assert ctypes.sizeof(CmdiSinkResult) == 32
    record = ctypes.POINTER(CmdiSinkResult)()
    assert lib.check_cmd_injection_query(5, 17, b"ping 127.0.0.1; whoami", ctypes.byref(record)) == 0
    assert ctypes.string_at(record, 32) == b"".join(v.to_bytes(8, "little") for v in (5, 22, 14, 5))
    assert lib.free_check_query_sink_result(record) == 0


@pytest.mark.parametrize("command, input_index, input_len, expected", [
    ("ping 127.0.0.1", 5, 9, None),
    ("ping 127.0.0.1; whoami", 5, 17, SinkResult(5, 22, 14, 5)),
    ("dir c:\\x & whoami", 4, 13, SinkResult(4, 17, 8, 4)),
    ("echo ^&x", 5, 3, SinkResult(5, 8, 6, 5)),
    ("echo 'a;b'", 6, 3, SinkResult(6, 9, 7, 5)),
    ("éé x; y", 3, 4, SinkResult(3, 7, 4, 3)),
    ("a b", 0, 0, None),
    ("a b", 1, 2**32 - 1, SinkResult(1, 2**32, 2, 1)),
])
def test_sink_results(q, command, input_index, input_len, expected):
    assert q.check_cmd_injection_query(command, input_index, input_len) == expected


@pytest.mark.parametrize("command, dangerous", [
    ("cat /etc/passwd", True),
    ("cat /etc/pa''sswd", True),
    ("cat /etc/pa${X}sswd", True),
    ("cat /etc/./passwd", True),
    ("echo ${PATH:0:1}", True),
    ("cat /etc/pa$Xsswd", False),
    ("cat /ETC/PASSWD", False),
    ("", False),
])
def test_dangerous_paths(q, command, dangerous):
    assert q.does_command_contain_dangerous_path(command) is dangerous


@pytest.mark.parametrize("command, index", [
    ("ls; id", 2),
    ("echo \"$(id)\"", 6),
    ("echo $((1+2))", None),
    ("a # x; y", None),
    ("x#;id", 2),            # "#" inside a word starts no comment
    ("echo \\\"; id", 7),    # the escaped quote opens no quoted text
    ("echo \"a\\\\\"; id", 10),
    ("éé; id", 2),
    ("", None),
])
def test_chained_commands(q, command, index):
    assert q.get_index_of_chained_command(command) == index


def test_failures(lib, q):
    record = ctypes.POINTER(CmdiSinkResult)()
    assert lib.check_cmd_injection_query(0, 1, None, ctypes.byref(record)) == -1
    assert lib.last_error()[1] == "cmd_text was null"
    with pytest.raises(QuillmarError, match="^Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes "
                                            "from index 1$"):
        q.check_cmd_injection_query(b"a\xffb", 0, 1)
    assert lib.check_cmd_injection_query(0, 1, b"a b", None) == -1
    assert lib.last_error()[1] == "assertion failed: !out_result.is_null()"
    assert not record
    assert lib.does_command_contain_dangerous_path(None) is False
    assert lib.last_error()[1] == "cmd_text was null"
    assert lib.does_command_contain_dangerous_path(b"cat /etc/passwd\xc3") is False
    assert lib.last_error()[1] == "Failed to convert cmd_text string: incomplete utf-8 byte sequence from index 15"
    assert lib.get_index_of_chained_command(None) == -1
    assert lib.last_error()[1] == "cmd_text was null"
    assert lib.get_index_of_chained_command(b"\xff; id") == -1
    assert lib.last_error()[1] == "Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes from index 0"


def test_log_lines(dirs):
    long_command = "cat /etc/passwd " + "x" * 200
    run("""
        assert lib.init_with_options(True, B("logs"), b"trace") == 0
        q.check_cmd_injection_query("ping 127.0.0.1; whoami", 5, 17)   # found by POSIX: nothing logged
        q.check_cmd_injection_query("echo 'a;b'", 6, 3)
        q.check_cmd_injection_query("a b", 0, 0)
        assert q.does_command_contain_dangerous_path(P["long"])
        assert not q.does_command_contain_dangerous_path("cat /etc/group")
        assert q.get_index_of_chained_command("ls; id") == 2
        assert q.get_index_of_chained_command("ls\\nid") == 2
        assert q.get_index_of_chained_command("ls") is None
        assert lib.check_cmd_injection_query(0, 1, None, None) == -1
        assert not lib.does_command_contain_dangerous_path(None)
        assert lib.get_index_of_chained_command(None) == -1
    """, logs=dirs("logs"), long=long_command)
    found = without_traces(messages(dirs("logs")))
    targets = (SINK_TARGET, DANGEROUS_TARGET, CHAINED_TARGET)
    assert [line for line in found if line[1] in targets] == [
        ("DEBUG", SINK_TARGET, "check_command - result: Some(CmdiSinkResult { start_index: 6, end_index: 9, "
                               "boundary_overrun_index: 7, input_boundary_index: 5 }). input_index: 6. input_len: 3. "
                               "command: echo 'a;b'"),
        ("DEBUG", SINK_TARGET, "check_command - result: None. input_index: 0. input_len: 0. command: a b"),
        ("DEBUG", DANGEROUS_TARGET, "contains_dangerous_path - result: true. command: " + long_command[:128]),
        ("TRACE", DANGEROUS_TARGET, "contains_dangerous_path - result: false. command: cat /etc/group"),
        ("DEBUG", CHAINED_TARGET, "index_of_chaining - index: 2. command: ls; id"),
        ("DEBUG", CHAINED_TARGET, "index_of_chaining - index: 2. command: ls\\nid"),  # the line feed escaped
        ("TRACE", CHAINED_TARGET, "index_of_chaining - result: None. command: ls"),
    ]
    failures = [line for line in found if line[0] == "ERROR"]
    assert failures == [
        *guard_lines("cmd_text was null", ("check_cmd_injection_query", "quillmar_c::rules::cmd_injection")),
        *guard_lines("cmd_text was null",
                     ("does_command_contain_dangerous_path", "quillmar_c::cmdi_semantic_dangerous_paths")),
        *guard_lines("cmd_text was null",
                     ("get_index_of_chained_command", "quillmar_c::cmdi_semantic_chained_command")),
    ]
