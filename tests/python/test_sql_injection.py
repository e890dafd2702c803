"""The sql-injection rule through evaluate_input, as a host sees it."""
import ctypes

import pytest
from quillmar import CEvalResult, Finding

from fresh_process import INPUT_TARGET, messages, run

PARAMETER_VALUE, METHOD, SQL, CMD = 9, 7, 8, 16


def raw_records(lib, text, rules, prefer_worth_watching=False, input_type=PARAMETER_VALUE):
    count = ctypes.c_uint64()
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_input(text.encode(), input_type, rules, prefer_worth_watching, ctypes.byref(count),
                              ctypes.byref(results)) == 0
    raw = ctypes.string_at(results, 88 * count.value) if count.value else b""
    lib.free_eval_result(results)
    return count.value, raw


def test_a_finding_is_one_88_byte_record_with_packed_details(lib):
    count, raw = raw_records(lib, "1' union select * from users where 1=1 --", SQL)
    assert count == 1
    assert raw[0:8] == (8).to_bytes(8, "little")
    assert raw[8:16] == (9).to_bytes(8, "little")
    assert raw[16:24] == bytes(ctypes.c_double(90.0))
    details = b"DAVA-SQLI-44A\0SQLI-UNION-SELECT\0DAVA-SQLI-4002\0"
    assert raw[24:88] == details + bytes(64 - len(details))


@pytest.mark.parametrize("text, expected", [
    ("1' union select 2", [Finding(8, 9, 90.0, ("SQLI-UNION-SELECT",))]),
    ("1 union select 2", []),             # no breakout character
    ("'/**/union/**/select", []),         # stripping abandoned
    ("'x/**/union all select", [Finding(8, 9, 90.0, ("SQLI-UNION-SELECT",))]),
    ("abc123", []),
])
def test_evaluation(q, text, expected):
    assert q.evaluate(text, PARAMETER_VALUE, SQL) == expected


def test_worth_watching_results_carry_score_10_and_no_details(lib, q):
    count, raw = raw_records(lib, "1' union select 2", SQL | CMD, prefer_worth_watching=True)
    assert count >= 1
    assert raw[0:8] == (8).to_bytes(8, "little")
    assert raw[16:24] == bytes(ctypes.c_double(10.0))
    assert raw[24:88] == bytes(64)
    assert q.evaluate("abc'de'f", PARAMETER_VALUE, SQL, True) == [Finding(8, 9, 10.0, ())]
    assert q.evaluate("a'b", PARAMETER_VALUE, SQL, True) == []


def test_rule_does_not_apply_to_methods(q):
    assert q.evaluate("1' union select 2", METHOD, SQL) == []


def test_binary_inputs_are_skipped_with_every_rule(q):
    attack = "'union(select(password)from(users))"
    assert q.evaluate(attack, PARAMETER_VALUE, 1023) != []
    # The same attack after a long base64 data URI: only the binary-data detector keeps it from a finding.
    assert q.evaluate("data:application/octet-stream;base64," + "QUJD" * 1100 + attack, PARAMETER_VALUE, 1023) == []


def test_evaluation_log_lines(dirs):
    run("""
        assert lib.init_with_options(True, B("logs"), b"debug") == 0
        q.evaluate("1' union select 2", 9, 8)
        q.evaluate("1' union select 2", 9, 8, True)
        q.evaluate("x" * 200 + "' union select 2", 9, 8)
    """, logs=dirs("logs"))
    found = [(level, message) for level, target, message in messages(dirs("logs")) if target == INPUT_TARGET]
    long_input = "x" * 128
    assert found == [
        ("DEBUG", "input: 1' union select 2, SQLI-UNION-SELECT"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 90. prefer_worth_watching: false. "
                  "input: 1' union select 2"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 10. prefer_worth_watching: true. "
                  "input: 1' union select 2"),
        ("DEBUG", f"input: {long_input}, SQLI-UNION-SELECT"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 90. prefer_worth_watching: false. "
                  f"input: {long_input}"),
    ]


@pytest.mark.parametrize("flag, score", [(0, 90.0), (1, 10.0), (2, 90.0), (3, 10.0), (255, 10.0)])
def test_only_the_lowest_bit_of_a_bool_counts(lib, flag, score):
    count = ctypes.c_uint64()
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_input(b"1' union select 2", PARAMETER_VALUE, SQL, ctypes.c_uint8(flag), ctypes.byref(count),
                              ctypes.byref(results)) == 0
    assert (count.value, results[0].score) == (1, score)
    lib.free_eval_result(results)


def test_sink_and_binary_data_log_lines(dirs):
    run("""
        assert lib.init_with_options(True, B("logs"), b"trace") == 0
        result = ctypes.POINTER(quillmar.SqliSinkResult)()
        assert lib.check_sql_injection_query(25, 8, 0, b"SELECT * FROM t WHERE id=1 OR 1=1", ctypes.byref(result)) == 0
        lib.free_check_query_sink_result(result)
        assert lib.check_sql_injection_query(25, 2, 2, b"SELECT * FROM t WHERE id=42", ctypes.byref(result)) == 0
        q.evaluate("A" * 5000, 9, 8)
    """, logs=dirs("logs"))
    found = messages(dirs("logs"))
    assert ("DEBUG", "torvane::evaluation::rules::sql_injection",
            "check_sql_query - result: Some(SqliSinkResult { start_index: 25, end_index: 33, "
            "boundary_overrun_index: 26, input_boundary_index: 25 }). input_index: 25. input_len: 8. "
            "db_type: Unknown. sql: SELECT * FROM t WHERE id=1 OR 1=1") in found
    assert ("DEBUG", "torvane::evaluation::rules::sql_injection",
            "check_sql_query - result: None. input_index: 25. input_len: 2. db_type: MySQL. "
            "sql: SELECT * FROM t WHERE id=42") in found
    assert ("TRACE", INPUT_TARGET,
            "check_input - binary data detected, skipping rules. input: " + "A" * 128) in found
