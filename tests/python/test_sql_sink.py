import ctypes

import pytest

from quillmar import SqliSinkResult

DB2, MYSQL, POSTGRES = 1, 2, 4


def check(lib, sql, input_index, input_len, db_type):
    record = ctypes.POINTER(SqliSinkResult)()
    assert lib.check_sql_injection_query(input_index, input_len, db_type, sql.encode(), ctypes.byref(record)) == 0
    if not record:
        return None
    try:
        r = record.contents
        return (r.start_index, r.end_index, r.boundary_overrun_index, r.input_boundary_index)
    finally:
        assert lib.free_check_query_sink_result(record) == 0


def test_record_layout():
    assert ctypes.sizeof(SqliSinkResult) == 32


@pytest.mark.parametrize("sql, input_index, input_len, db_type, expected", [
    ("SELECT * FROM t WHERE id=1 OR 1=1", 25, 8, DB2, (25, 33, 26, 25)),
    ("SELECT * FROM t WHERE id=42", 25, 2, DB2, None),
    ("x='a\\' OR 1=1 --'", 3, 13, MYSQL, None),
    ("x='a\\' OR 1=1 --'", 3, 13, POSTGRES, (3, 16, 6, 2)),
    ("é='x' OR 1=1", 3, 9, 0, (3, 12, 5, 2)),
    ("a b", 1, 2**32 - 1, 7, (1, 2**32, 2, 1)),
])
def test_sink_results(lib, sql, input_index, input_len, db_type, expected):
    assert check(lib, sql, input_index, input_len, db_type) == expected


def test_failures_set_the_last_error(lib):
    record = ctypes.POINTER(SqliSinkResult)()
    assert lib.check_sql_injection_query(0, 1, DB2, None, ctypes.byref(record)) == -1
    assert lib.last_error()[1] == "sql_query was null"
    assert lib.check_sql_injection_query(0, 1, DB2, b"a\xffb", ctypes.byref(record)) == -1
    assert lib.last_error()[1] == "Failed to convert sql_query string: invalid utf-8 sequence of 1 bytes from index 1"
    assert lib.check_sql_injection_query(0, 1, DB2, b"a b", None) == -1
    assert lib.last_error()[1] == "assertion failed: !out_result.is_null()"
    assert not record
