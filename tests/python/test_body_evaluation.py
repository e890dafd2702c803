"""evaluate_json and evaluate_urlencoded through ctypes, as a host sees them."""
import ctypes

import pytest
from quillmar import CEvalResult, Finding, QuillmarError

from fresh_process import INPUT_TARGET, PANIC_TARGET, guard_lines, messages, run, without_traces

SQL, NOSQL, SSJS, POLLUTION = 8, 32, 128, 512
JSON_KEY, JSON_VALUE, PARAMETER_KEY, PARAMETER_VALUE = 5, 6, 8, 9
BODY_EXPORTS = ["evaluate_json", "evaluate_urlencoded"]
TARGETS = {"evaluate_json": "quillmar_c::input_tracing::json",
           "evaluate_urlencoded": "quillmar_c::input_tracing::urlencoded"}


@pytest.mark.parametrize("body, rules, expected", [
    ('{"__proto__":{"x":1}}', POLLUTION, [Finding(512, JSON_KEY, 90.0, ("PROTO-POLLUTION-1",))]),
    ('{"constructor":{"prototype":{}}}', POLLUTION,
     [Finding(512, JSON_KEY, 90.0, ("PROTO-POLLUTION-1",)), Finding(512, JSON_KEY, 90.0, ("PROTO-POLLUTION-1",))]),
    ('["constructor","__proto__"]', POLLUTION, [Finding(512, JSON_VALUE, 90.0, ("PROTO-POLLUTION-1",))]),
    ('{"a":"b"}', POLLUTION, []),
    (r'{"\u005f_proto__":"x"}', POLLUTION, []),
    ('{"q":"require(\'fs\').readFileSync(__filename)","k":"1\' union select 2"}', SQL | SSJS | POLLUTION,
     [Finding(128, JSON_VALUE, 90.0, ("SSJS-I-NODE-0", "SSJS-BUILTIN-METHODS", "SSJS-MISC")),
      Finding(8, JSON_VALUE, 90.0, ("SQLI-UNION-SELECT",))]),
    ("[" * 100000 + '"__proto__"' + "]" * 100000, POLLUTION, [Finding(512, JSON_VALUE, 90.0, ("PROTO-POLLUTION-1",))]),
])
def test_json_findings(q, body, rules, expected):
    assert q.evaluate_json(body, rules) == expected


@pytest.mark.parametrize("body, expected", [
    ('{"a":1,}', "missing key"),
    ("", "unexpected end of input"),
    ("  ", "unexpected end of input"),
    ('["__proto__",', "final state is not ExpectNothing"),
    ('{"a":"b', "Unexpected end of JSON input"),
    ('["\u00e9",x]', "Unexpected token x in JSON at position 6"),
    ('"a\tb"', r"Unexpected token \t in JSON at position 3"),
    (r'"\uD83"', "Invalid Unicode escape sequence"),
    ("[" * 1000000, "final state is not ExpectNothing"),
    ("1 2", "Token { id: Number, start: 2, end: 3, byte_start: 2, byte_end: 3 }"),
])
def test_malformed_json_fails_without_findings(lib, body, expected):
    count = ctypes.c_uint64(7)
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_json(body.encode(), POLLUTION, False, ctypes.byref(count), ctypes.byref(results)) == -1
    assert (count.value, bool(results)) == (7, False)  # out-parameters untouched
    assert lib.last_error()[1] == f'Failed evaluate_input: ParseError {{ details: "{expected}" }}'


def test_lone_surrogate_escapes_are_plain_text(q):
    assert q.evaluate_json(r'{"\ud800":"\udfff"}', POLLUTION) == []


@pytest.mark.parametrize("body, rules, expected", [
    ("__proto__=a&b=__proto__", POLLUTION,
     [Finding(512, PARAMETER_KEY, 90.0, ("PROTO-POLLUTION-1",)),
      Finding(512, PARAMETER_VALUE, 90.0, ("PROTO-POLLUTION-1",))]),
    ("%5f%5Fproto%5F%5F=1", POLLUTION, [Finding(512, PARAMETER_KEY, 90.0, ("PROTO-POLLUTION-1",))]),
    ("q=while(1)&x=%26%3D&s=1%27+union+select+2", SQL | SSJS,
     [Finding(128, PARAMETER_VALUE, 90.0, ("SSJS-I-0",)), Finding(8, PARAMETER_VALUE, 90.0, ("SQLI-UNION-SELECT",))]),
    ("", POLLUTION, []),
    ("&=&", POLLUTION, []),
    ("x=%zz&y=%", POLLUTION, []),
])
def test_urlencoded_findings(q, body, rules, expected):
    assert q.evaluate_urlencoded(body, rules) == expected


@pytest.mark.parametrize("export", BODY_EXPORTS)
@pytest.mark.parametrize("body, rules, message", [
    (b'{"a":1}', 0, "Failed to convert rules_mask"),
    (b'{"a":1}', NOSQL, "Failed to convert rules_mask"),  # bit 32 is passed over
    (b'{"a":1}', 1024, "Failed to convert rules_mask"),
    (b'{"a":1}', 2**64 - 1, "Failed to convert rules_mask"),
    (b'{"a":"\xff"}', POLLUTION, "Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 6"),
    (b'{"a":"\xc3', POLLUTION, "Failed to convert input string: incomplete utf-8 byte sequence from index 6"),
])
def test_argument_failures(q, export, body, rules, message):
    with pytest.raises(QuillmarError) as failure:
        getattr(q, export)(body, rules)
    assert str(failure.value) == message


@pytest.mark.parametrize("export", BODY_EXPORTS)
def test_null_pointers(lib, export):
    fn = getattr(lib, export)
    count = ctypes.c_uint64()
    results = ctypes.POINTER(CEvalResult)()
    assert fn(None, POLLUTION, False, ctypes.byref(count), ctypes.byref(results)) == -1
    assert lib.last_error()[1] == "assertion failed: !input.is_null()"
    assert fn(b"[]", POLLUTION, False, None, ctypes.byref(results)) == -1
    assert lib.last_error()[1] == "assertion failed: !out_count.is_null()"
    assert fn(b"[]", POLLUTION, False, ctypes.byref(count), None) == -1
    assert lib.last_error()[1] == "assertion failed: !out_results.is_null()"


def test_nosql_bit_is_passed_over_in_bodies(q):
    # 32 | 512 converts to [512]: the NoSQL rule never runs on a body, though it would match this value.
    assert q.evaluate_urlencoded("a=x|y'zzzz", NOSQL | POLLUTION) == []
    assert q.evaluate("x|y'zzzz", PARAMETER_VALUE, NOSQL) == [Finding(32, PARAMETER_VALUE, 10.0, ("TRUE-CLAUSE-1",))]


def test_worth_watching_is_preferred_in_bodies(q):
    assert q.evaluate_json('["1\' union select 2"]', SQL, True) == [Finding(8, JSON_VALUE, 10.0, ())]


def test_body_log_lines(dirs):
    run("""
        assert lib.init_with_options(True, B("logs"), b"debug") == 0
        q.evaluate_json('{"__proto__":"x"}', 512)
        q.evaluate_urlencoded("a=__proto__", 512)
        try:
            q.evaluate_json('{"a":1,}', 512)
        except quillmar.QuillmarError:
            pass
        try:
            q.evaluate_urlencoded("a=1", 32)
        except quillmar.QuillmarError:
            pass
    """, logs=dirs("logs"))
    wanted = {INPUT_TARGET, PANIC_TARGET, *TARGETS.values()}
    found = without_traces([line for line in messages(dirs("logs")) if line[1] in wanted])
    assert found == [
        ("DEBUG", INPUT_TARGET, "input: __proto__, PROTO-POLLUTION-1"),
        ("DEBUG", INPUT_TARGET,
         "prototype-pollution - evaluated 'JsonKey'. score: 90. prefer_worth_watching: false. input: __proto__"),
        ("DEBUG", INPUT_TARGET, "input: __proto__, PROTO-POLLUTION-1"),
        ("DEBUG", INPUT_TARGET,
         "prototype-pollution - evaluated 'ParameterValue'. score: 90. prefer_worth_watching: false. input: __proto__"),
    ] + guard_lines('Failed evaluate_input: ParseError { details: "missing key" }',
                    ("evaluate_json", TARGETS["evaluate_json"])) \
      + guard_lines("Failed to convert rules_mask", ("evaluate_urlencoded", TARGETS["evaluate_urlencoded"]))
