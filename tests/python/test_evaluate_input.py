import ctypes
import threading

import pytest

from quillmar import CEvalResult, QuillmarError

PARAMETER_VALUE = 9


def test_record_sizes(lib):
    assert lib.get_cevalresult_size() == 88
    assert ctypes.sizeof(CEvalResult) == 88


@pytest.mark.parametrize("text, input_type, rules, message", [
    ("abc", PARAMETER_VALUE, 0, "Failed evaluate_input: Failed to convert rule_set"),
    ("abc", PARAMETER_VALUE, 1024, "Failed evaluate_input: Failed to convert rule_set"),
    ("abc", PARAMETER_VALUE, 2**63, "Failed evaluate_input: Failed to convert rule_set"),
    ("abc", 0, 8, "Failed evaluate_input: Failed to convert input_type"),
    ("abc", 15, 8, "Failed evaluate_input: Failed to convert input_type"),
    ("abc", 2**32 + 9, 8, "Failed evaluate_input: Failed to convert input_type"),
    (b"a\xffb", PARAMETER_VALUE, 8,
     "Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 1"),
])
def test_argument_failures(q, text, input_type, rules, message):
    with pytest.raises(QuillmarError) as failure:
        q.evaluate(text, input_type, rules)
    assert str(failure.value) == message


def test_null_input_and_out_parameters(lib):
    count = ctypes.c_uint64(0)
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_input(None, PARAMETER_VALUE, 8, False, ctypes.byref(count), ctypes.byref(results)) == -1
    assert lib.last_error_message_length() == 35
    status, message, stack = lib.last_error()
    assert (status, message) == (34, "assertion failed: !input.is_null()")
    assert stack
    assert lib.evaluate_input(b"abc", PARAMETER_VALUE, 8, False, None, ctypes.byref(results)) == -1
    assert lib.last_error()[1] == "assertion failed: !out_count.is_null()"
    assert lib.evaluate_input(b"abc", PARAMETER_VALUE, 8, False, ctypes.byref(count), None) == -1
    assert lib.last_error()[1] == "assertion failed: !out_results.is_null()"


def test_no_findings_is_zero_and_null(lib):
    count = ctypes.c_uint64(7)
    results = ctypes.POINTER(CEvalResult)()
    assert lib.evaluate_input(b"hello", PARAMETER_VALUE, 1023, False, ctypes.byref(count), ctypes.byref(results)) == 0
    assert count.value == 0
    assert not results


def test_last_error_is_per_thread(lib):
    lib.evaluate_input(None, PARAMETER_VALUE, 8, False, None, None)
    seen = []
    worker = threading.Thread(target=lambda: seen.append(lib.last_error_message_length()))
    worker.start()
    worker.join()
    assert seen == [0]
    assert lib.last_error_message_length() == 35
    lib.last_error()


def test_free_functions_accept_null(lib):
    assert lib.free_eval_result(None) == 0
    assert lib.free_batch_result(None) == 0
    assert lib.free_check_query_sink_result(None) == 0
    block = lib._allocate(64)
    assert block
    lib._deallocate(block)
