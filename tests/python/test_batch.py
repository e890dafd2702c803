"""evaluate_input_batch and evaluate_grouped_batch end to end: requests built as a host agent builds
them (quillmar.batches over the flatc-generated tables), results read back the same way."""
import ctypes
import threading

import pytest

from quillmar import QuillmarError
from quillmar.batches import (BatchFinding, GroupedFinding, RuleTimingRecord, PREFER_WORTH_WATCHING,
                              build_batch_request, build_grouped_batch_request, read_batch_result,
                              read_grouped_batch_result)
from fresh_process import messages, run

SQL, BOT, METHOD = 8, 64, 256
HEADER_VALUE, METHOD_TYPE, PARAMETER_VALUE, COOKIE_VALUE = 4, 7, 9, 2
ATTACK = "1' union select 2"
UNION = ("SQLI-UNION-SELECT",)
BATCH_TARGET = "torvane::evaluation::input_analysis::batch"
GROUPED_TARGET = "torvane::evaluation::input_analysis::batch_grouped"


def batch(q, *args, **kwargs):
    return read_batch_result(q.evaluate_batch_buffer(build_batch_request(*args, **kwargs)))


def grouped(q, *args, **kwargs):
    return read_grouped_batch_result(q.evaluate_batch_buffer(build_grouped_batch_request(*args, **kwargs), True))


def failure(q, request, grouped=False):
    with pytest.raises(QuillmarError) as raised:
        q.evaluate_batch_buffer(request, grouped)
    return str(raised.value)


def test_plain_batch(q):
    values = ["hello", ATTACK, f"Zeus {ATTACK} Nikto", "keep-alive", "caf\u00e9 " + ATTACK]
    keys = ["", "", "User-Agent", "Connection", ""]
    types = [PARAMETER_VALUE, PARAMETER_VALUE, HEADER_VALUE, HEADER_VALUE, COOKIE_VALUE]
    assert batch(q, values, types, keys, rules=SQL | BOT | METHOD) == [
        BatchFinding(SQL, PARAMETER_VALUE, 1, 90.0, UNION),
        BatchFinding(SQL, HEADER_VALUE, 2, 90.0, UNION),
        BatchFinding(BOT, HEADER_VALUE, 2, 90.0, ("Zeus", "Nikto")),
        BatchFinding(SQL, COOKIE_VALUE, 4, 90.0, UNION),
    ]
    assert batch(q, values, types, keys, rules=SQL, eval_options=PREFER_WORTH_WATCHING) == [
        BatchFinding(SQL, t, i, 10.0, ()) for i, t in [(1, PARAMETER_VALUE), (2, HEADER_VALUE), (4, COOKIE_VALUE)]]


def test_absent_fields(q):
    # No keys: header values are judged like any other input, without the bot matcher.
    assert batch(q, ["Nikto " + ATTACK], [HEADER_VALUE], rules=SQL | BOT) == [
        BatchFinding(SQL, HEADER_VALUE, 0, 90.0, UNION)]
    # No options: full evaluation. No findings: no buffer at all.
    assert q.evaluate_batch_buffer(build_batch_request(["hello"], [PARAMETER_VALUE], rules=SQL)) is None
    assert q.evaluate_batch_buffer(build_batch_request([], [], rules=SQL)) is None
    assert failure(q, build_batch_request(None, [9], rules=SQL)) == "Missing required batch field: input_values"
    assert failure(q, build_batch_request(["a"], None, rules=SQL)) == "Missing required batch field: input_types"
    assert failure(q, build_batch_request(["a"], [9])) == "Invalid rules specified"


def test_grouped_batch(q):
    groups = [
        (PARAMETER_VALUE, ["hello", ATTACK]),
        (HEADER_VALUE, ["user-agent", f"Zeus Nikto {ATTACK}", "connection", "close", "x-odd"]),
        (METHOD_TYPE, ["GET"]),
        (PARAMETER_VALUE, None),
    ]
    findings, timings = grouped(q, groups, rules=SQL | BOT)
    assert findings == [
        GroupedFinding(PARAMETER_VALUE, SQL, 0, 1, 90.0, UNION),
        GroupedFinding(HEADER_VALUE, SQL, 1, 1, 90.0, UNION),
        GroupedFinding(HEADER_VALUE, BOT, 1, 1, 90.0, ("Zeus", "Nikto")),
    ]
    assert timings is None


def test_grouped_timing(q):
    findings, timings = grouped(q, [(PARAMETER_VALUE, [ATTACK, "QUJD" * 1100])], rules=SQL | METHOD, timing=True)
    assert findings == [GroupedFinding(PARAMETER_VALUE, SQL, 0, 0, 90.0, UNION)]
    assert [t.rule for t in timings] == [SQL, METHOD, SQL, METHOD]
    assert timings[0].elapsed_ns >= 0
    assert [t.elapsed_ns for t in timings[1:]] == [-1, -1, -1]  # not applicable; binary input
    # No finding: a buffer with the timings only.
    assert grouped(q, [(PARAMETER_VALUE, ["a"])], rules=SQL, timing=True)[0] == []
    assert grouped(q, [(PARAMETER_VALUE, ["a"])], rules=SQL, timing=False) == ([], None)


def test_grouped_absent_and_empty_groups(q):
    for groups in (None, []):
        for rules in (None, 0, 1024, SQL):
            assert q.evaluate_batch_buffer(build_grouped_batch_request(groups, rules=rules, timing=True), True) is None
    for input_type in (None, 0, 15):
        assert failure(q, build_grouped_batch_request([(input_type, ["a"])], rules=SQL), True) == "invalid input type"
    assert failure(q, build_grouped_batch_request([(9, ["a"])], rules=0), True) == "Invalid rules specified"


BAD_PLAIN = [
    ("1 byte", b"\x01", "range out of bounds: root offset at bytes 0..4 of a 1-byte buffer, in BatchRequest"),
    ("3 bytes", b"\x01\x02\x03", "range out of bounds: root offset at bytes 0..4 of a 3-byte buffer, in BatchRequest"),
    ("garbage", b"\xff" * 64, "offset beyond 2^31: root offset at bytes 0..4 of a 64-byte buffer, in BatchRequest"),
    ("bad UTF-8 value", build_batch_request(["ok", b"a\xff"], [9, 9], rules=SQL),
     "invalid UTF-8 (invalid utf-8 sequence of 1 bytes from index 1): string at bytes "),
    ("bad UTF-8 key", build_batch_request(["ok"], [4], [b"\xc3"], rules=SQL),
     "invalid UTF-8 (incomplete utf-8 byte sequence from index 0): string at bytes "),
]


@pytest.mark.parametrize("name, request_bytes, fault", BAD_PLAIN, ids=[b[0] for b in BAD_PLAIN])
def test_invalid_plain_buffers(q, name, request_bytes, fault):
    assert failure(q, request_bytes).startswith("Invalid batch buffer: " + fault)


@pytest.mark.parametrize("request_bytes, trail, grouped_request", [
    (build_batch_request(["ok", b"a\xff"], [9, 9], rules=SQL), "BatchRequest.input_values[1]", False),
    (build_batch_request(["ok"], [4], [b"\xc3"], rules=SQL), "BatchRequest.input_keys[0]", False),
    (build_grouped_batch_request([(9, ["a"]), (4, ["host", b"\xed\xa0\x80"])], rules=SQL),
     "GroupedBatchRequest.input_groups[1].inputs[1]", True),
])
def test_invalid_utf8_names_its_trail(q, request_bytes, trail, grouped_request):
    assert failure(q, request_bytes, grouped_request).endswith(" in " + trail)


@pytest.mark.parametrize("grouped_request", [False, True])
def test_every_truncation_fails_cleanly(q, grouped_request):
    if grouped_request:
        whole = build_grouped_batch_request([(9, [ATTACK]), (4, ["user-agent", "Nikto"])], rules=SQL | BOT, timing=True)
    else:
        whole = build_batch_request([ATTACK, "Nikto"], [9, 4], ["k", "user-agent"], rules=SQL | BOT)

    def answer(request):
        result = q.evaluate_batch_buffer(request, grouped_request)
        if not grouped_request:
            return read_batch_result(result)
        findings, timings = read_grouped_batch_result(result)
        return findings, [t.rule for t in timings]

    whole_answer = answer(whole)
    assert whole_answer[0]
    for size in range(1, len(whole)):
        try:
            truncated = answer(whole[:size])
        except QuillmarError as error:
            assert str(error).startswith("Invalid batch buffer: ")
        else:  # only trailing padding was cut
            assert truncated == whole_answer and not whole[size:].strip(b"\0")


def test_mismatched_vector_lengths_and_bad_values(q):
    cases = [
        (build_batch_request(["a", "b"], [9], rules=SQL), "assertion failed: idx < self.len()"),
        (build_batch_request(["a", "b"], [4, 4], ["k"], rules=SQL), "assertion failed: idx < self.len()"),
        (build_batch_request(["a"], [0], rules=SQL), "Cannot convert input type!"),
        (build_batch_request(["a"], [15], rules=SQL), "Cannot convert input type!"),
        (build_batch_request(["a"], [9], rules=0), "Invalid rules specified"),
        (build_batch_request(["a"], [9], rules=1024), "Invalid rules specified"),
    ]
    for request, message in cases:
        assert failure(q, request) == message
    # Longer types or keys than values are not read.
    assert batch(q, [ATTACK], [9, 0, 15], ["k", "l"], rules=SQL) == [BatchFinding(SQL, 9, 0, 90.0, UNION)]


@pytest.mark.parametrize("export", ["evaluate_input_batch", "evaluate_grouped_batch"])
def test_argument_checks_hand_nothing_over(lib, export):
    call = getattr(lib, export)
    request = build_batch_request([ATTACK], [9], rules=SQL)
    size = ctypes.c_int32(-7)
    buffer = ctypes.POINTER(ctypes.c_uint8)()
    for args, message in [
        ((None, 10, ctypes.byref(size), ctypes.byref(buffer)), "assertion failed: !buffer.is_null()"),
        ((request, 0, ctypes.byref(size), ctypes.byref(buffer)), "assertion failed: buffer_size != 0"),
        ((request, len(request), None, ctypes.byref(buffer)), "assertion failed: !out_size.is_null()"),
        ((request, len(request), ctypes.byref(size), None), "assertion failed: !out_buffer.is_null()"),
        ((b"\x00\x00", 2, ctypes.byref(size), ctypes.byref(buffer)), "Invalid batch buffer: "),
    ]:
        assert call(*args) == -1
        assert lib.last_error()[1].startswith(message)
        assert size.value == -7 and not buffer


def test_hand_over_is_an_exact_heap_block(lib):
    request = build_batch_request([ATTACK], [9], rules=SQL)
    size = ctypes.c_int32()
    buffer = ctypes.POINTER(ctypes.c_uint8)()
    assert lib.evaluate_input_batch(request, len(request), ctypes.byref(size), ctypes.byref(buffer)) == 0
    data = ctypes.string_at(buffer, size.value)
    assert read_batch_result(data) == [BatchFinding(SQL, 9, 0, 90.0, UNION)]
    # Finished without identifier or size prefix: the first word is the root table's offset.
    assert 4 <= int.from_bytes(data[:4], "little") < len(data)
    assert lib.free_batch_result(buffer) == 0


def test_threads_get_their_own_answers(q):
    def work(n, out):
        for i in range(50):
            values = [ATTACK if (i + n) % 2 else "plain", f"v{n}"]
            found = batch(q, values, [9, 9], rules=SQL)
            out.append(found == ([BatchFinding(SQL, 9, 0, 90.0, UNION)] if (i + n) % 2 else []))
            found, timings = grouped(q, [(4, ["user-agent", "Nikto", "x", ATTACK])], rules=SQL | BOT, timing=True)
            out.append(len(found) == 2 and len(timings) == 4)
    results = [[] for _ in range(8)]
    threads = [threading.Thread(target=work, args=(n, results[n])) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(all(r) and len(r) == 100 for r in results)


def test_log_lines(dirs):
    run("""
        from quillmar.batches import build_batch_request, build_grouped_batch_request
        assert lib.init_with_options(True, B("logs"), b"trace") == 0
        q.evaluate_batch_buffer(build_batch_request(
            ["Nikto", "curl", "close", "1' union select 2", "plain", "QUJD" * 1100],
            [4, 4, 4, 9, 9, 9], ["user-agent", "User-Agent", "Connection", "", "", ""], rules=8 | 64))
        q.evaluate_batch_buffer(build_batch_request(["1' union select 2"], [9], rules=8, eval_options=1))
        q.evaluate_batch_buffer(build_grouped_batch_request(
            [(4, ["user-agent", "Nikto", "user-agent", "curl", "connection", "close"]),
             (9, ["1' union select 2", "plain", "QUJD" * 1100])], rules=8 | 64), True)
        q.evaluate_batch_buffer(build_grouped_batch_request([(9, ["1' union select 2"])], rules=8, eval_options=1),
                                True)
    """, logs=dirs("logs"))
    found = messages(dirs("logs"))
    plain = [(level, message) for level, target, message in found if target == BATCH_TARGET]
    grouped_lines = [(level, message) for level, target, message in found if target == GROUPED_TARGET]
    blob = "QUJD" * 32
    assert plain == [
        ("TRACE", "sql-injection - evaluated 'HeaderValue'. score: 0. prefer_worth_watching: false. input: Nikto"),
        ("DEBUG", "bot-blocker - evaluated 'HeaderValue' for bad bot. score: 90. input: Nikto"),
        ("TRACE", "sql-injection - evaluated 'HeaderValue'. score: 0. prefer_worth_watching: false. input: curl"),
        ("TRACE", "bot-blocker - evaluated 'HeaderValue' for bad bot. score: 0. input: curl"),
        ("TRACE", "check_header - is safe: true. name: 'Connection'. value: close"),
        ("DEBUG", "input: 1' union select 2, SQLI-UNION-SELECT"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 90. prefer_worth_watching: false. "
                  "input: 1' union select 2"),
        ("TRACE", "sql-injection - evaluated 'ParameterValue'. score: 0. prefer_worth_watching: false. input: plain"),
        ("TRACE", f"check_input batch - binary data detected, skipping rules. input: {blob}"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 10. prefer_worth_watching: true. "
                  "input: 1' union select 2"),
    ]
    assert grouped_lines == [
        ("DEBUG", "bot-blocker - evaluated 'HeaderValue' for bad bot. score: 90. input: Nikto"),
        ("TRACE", "bot-blocker - evaluated 'curl' for bad bot. score: 0."),
        ("TRACE", "check_header - is safe: true. name: 'connection'. value: close"),
        ("DEBUG", "input: 1' union select 2, SQLI-UNION-SELECT"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'.  prefer_worth_watching: false. score: 90. "
                  "input: 1' union select 2"),
        ("TRACE", f"check_input batch_grouped - binary data detected, skipping rules. input: {blob}"),
        ("DEBUG", "sql-injection - evaluated 'ParameterValue'. score: 10. prefer_worth_watching: true. "
                  "input: 1' union select 2"),
    ]
