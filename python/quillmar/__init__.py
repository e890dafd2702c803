"""ctypes binding of libquillmar.so, as a host agent uses it."""
import ctypes
import os

__all__ = ["CEvalResult", "SqliSinkResult", "CmdiSinkResult", "load", "QuillmarError"]


class CEvalResult(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("rule", ctypes.c_int64),
        ("input_type", ctypes.c_uint64),
        ("score", ctypes.c_double),
        ("details", ctypes.c_ubyte * 64),
    ]

    def detail_texts(self):
        raw = bytes(self.details)
        texts, i = [], 0
        while i < len(raw) and raw[i] != 0:
            end = raw.index(b"\0", i)
            texts.append(raw[i:end].decode())
            i = end + 1
        return texts


class SqliSinkResult(ctypes.Structure):
    _fields_ = [
        ("start_index", ctypes.c_uint64),
        ("end_index", ctypes.c_uint64),
        ("boundary_overrun_index", ctypes.c_uint64),
        ("input_boundary_index", ctypes.c_uint64),
    ]


CmdiSinkResult = SqliSinkResult  # the command sink check returns the same record


class QuillmarError(Exception):
    pass


_SIGNATURES = {
    "_allocate": (ctypes.c_void_p, [ctypes.c_uint32]),
    "_deallocate": (None, [ctypes.c_void_p]),
    "get_cevalresult_size": (ctypes.c_uint64, []),
    "free_eval_result": (ctypes.c_int32, [ctypes.c_void_p]),
    "free_batch_result": (ctypes.c_int32, [ctypes.c_void_p]),
    "free_check_query_sink_result": (ctypes.c_int32, [ctypes.c_void_p]),
    "last_error_message_length": (ctypes.c_int32, []),
    "last_error_stack_length": (ctypes.c_int32, []),
    "last_error_message": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32]),
    "init": (ctypes.c_int32, []),
    "init_with_options": (ctypes.c_int32, [ctypes.c_uint8, ctypes.c_char_p, ctypes.c_char_p]),
    "change_log_settings": (ctypes.c_int32, [ctypes.c_uint8, ctypes.c_char_p]),
    "evaluate_input": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_uint8,
                                        ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.POINTER(CEvalResult))]),
    "evaluate_json": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint8,
                                       ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.POINTER(CEvalResult))]),
    "evaluate_urlencoded": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint8,
                                             ctypes.POINTER(ctypes.c_uint64),
                                             ctypes.POINTER(ctypes.POINTER(CEvalResult))]),
    "evaluate_header_input": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint8,
                                               ctypes.POINTER(ctypes.c_uint64),
                                               ctypes.POINTER(ctypes.POINTER(CEvalResult))]),
    "evaluate_input_batch": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32),
                                              ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]),
    "evaluate_grouped_batch": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32),
                                                ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]),
    "check_sql_injection_query": (ctypes.c_int32, [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p,
                                                   ctypes.POINTER(ctypes.POINTER(SqliSinkResult))]),
    "check_cmd_injection_query": (ctypes.c_int32, [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p,
                                                   ctypes.POINTER(ctypes.POINTER(CmdiSinkResult))]),
    "does_command_contain_dangerous_path": (ctypes.c_bool, [ctypes.c_char_p]),
    "get_index_of_chained_command": (ctypes.c_int64, [ctypes.c_char_p]),
    "does_file_path_bypass_security": (ctypes.c_bool, [ctypes.c_char_p, ctypes.c_uint8]),
    "is_method_tampering": (ctypes.c_bool, [ctypes.c_char_p]),
}


# A C bool crosses the boundary as one byte of which only the lowest bit counts.

class Library:
    """The loaded library with typed functions and a few conveniences."""

    def __init__(self, path):
        self.dll = ctypes.CDLL(path)
        for name, (restype, argtypes) in _SIGNATURES.items():
            fn = getattr(self.dll, name, None)
            if fn is None:
                continue
            fn.restype = restype
            fn.argtypes = argtypes
            setattr(self, name, fn)

    def last_error(self):
        """(status, message, stack) of the calling thread's stored failure; consumes it."""
        m = self.last_error_message_length()
        s = self.last_error_stack_length()
        mbuf = ctypes.create_string_buffer(max(m, 1))
        sbuf = ctypes.create_string_buffer(max(s, 1))
        status = self.last_error_message(mbuf, m, sbuf, s)
        return status, mbuf.value.decode(), sbuf.value.decode()

    def evaluate(self, text, input_type, rules, prefer_worth_watching=False):
        """Findings as (rule, input_type, score, details) tuples; raises QuillmarError on failure."""
        return self._findings(lambda raw, *out: self.evaluate_input(raw, input_type, rules, prefer_worth_watching,
                                                                    *out), text)

    def evaluate_body(self, export, body, rules_mask, prefer_worth_watching=False):
        """Findings of evaluate_json or evaluate_urlencoded (named by `export`), as evaluate() gives them."""
        return self._findings(lambda raw, *out: getattr(self, export)(raw, rules_mask, prefer_worth_watching, *out),
                              body)

    def _findings(self, call, text):
        """Runs call(raw_text, out_count, out_results) and reads, then releases, the records it returns."""
        count = ctypes.c_uint64(0)
        results = ctypes.POINTER(CEvalResult)()
        if call(_bytes(text), ctypes.byref(count), ctypes.byref(results)) != 0:
            raise QuillmarError(self.last_error()[1])
        try:
            return [(results[i].rule, results[i].input_type, results[i].score, results[i].detail_texts())
                    for i in range(count.value)]
        finally:
            self.free_eval_result(results)

    def evaluate_header(self, name, value, rules, prefer_worth_watching=False):
        """Findings of one header, as evaluate() gives them."""
        return self._findings(lambda raw, *out: self.evaluate_header_input(_bytes(name), raw, rules,
                                                                           prefer_worth_watching, *out), value)

    def evaluate_batch_buffer(self, request, grouped=False):
        """The result buffer (bytes) for a request buffer, or None when the call produced none; raises
        QuillmarError on failure. quillmar.batches builds requests and reads results."""
        call = self.evaluate_grouped_batch if grouped else self.evaluate_input_batch
        size = ctypes.c_int32(-1)
        buffer = ctypes.POINTER(ctypes.c_uint8)()
        if call(request, len(request), ctypes.byref(size), ctypes.byref(buffer)) != 0:
            raise QuillmarError(self.last_error()[1])
        if not buffer:
            assert size.value == 0
            return None
        try:
            return ctypes.string_at(buffer, size.value)
        finally:
            self.free_batch_result(buffer)

    def check_command(self, command, input_index, input_len):
        """(start, end, boundary_overrun, input_boundary) or None; raises QuillmarError on failure."""
        record = ctypes.POINTER(CmdiSinkResult)()
        if self.check_cmd_injection_query(input_index, input_len, _bytes(command), ctypes.byref(record)) != 0:
            raise QuillmarError(self.last_error()[1])
        if not record:
            return None
        try:
            r = record.contents
            return (r.start_index, r.end_index, r.boundary_overrun_index, r.input_boundary_index)
        finally:
            self.free_check_query_sink_result(record)

    # The semantic checks return their answer; their failure values (False, -1) are ordinary answers
    # too, so a caller that must tell them apart reads last_error().

    def contains_dangerous_path(self, command):
        return self.does_command_contain_dangerous_path(_bytes(command))

    def index_of_chained_command(self, command):
        return self.get_index_of_chained_command(_bytes(command))

    def file_path_bypasses_security(self, path, is_custom_code):
        return self.does_file_path_bypass_security(_bytes(path), is_custom_code)

    def method_is_tampering(self, method):
        return self.is_method_tampering(_bytes(method))


def _bytes(text):
    """A str as UTF-8; bytes and None as they are."""
    return text.encode() if isinstance(text, str) else text


def load(path=None):
    return Library(path or os.environ["QUILLMAR_LIBRARY"])
