"""The Python API over libquillmar: Python values in, Python values out, failures raised.

Every block the library hands over is copied into Python objects and released with the library's
own free function before the call returns, so nothing is left to free and nothing leaks, whatever the
caller does with the results. A failing call raises QuillmarError with the message and stack trace the
library stored for the calling thread, read on that thread right after the call.
"""
import ctypes
import operator
import os
import struct
from dataclasses import dataclass

from quillmar import batches
from quillmar.model import (BatchInput, DbType, Finding, InputType, QuillmarError, Rule, SinkResult, _u64,
                            rule_mask)
from quillmar.native import CEvalResult, Library, SqliSinkResult, load

__all__ = ["GroupedBatchResult", "Quillmar", "RuleTiming"]

RECORD_SIZE = 88
_RECORD = struct.Struct("<qQd64s")
_U32 = 2**32


@dataclass(frozen=True)
class RuleTiming:
    """Nanoseconds one rule took on one input of a grouped batch; -1 when the rule did not run on it
    (it does not apply to the input type, or the input was skipped as binary data)."""
    group_index: int
    input_index: int
    rule: Rule
    elapsed_ns: int


@dataclass(frozen=True)
class GroupedBatchResult:
    """The findings of a grouped batch, and its timings when they were asked for (else None)."""
    findings: list
    timings: list = None

    def elapsed_ns_by_rule(self):
        """Total nanoseconds per rule over the inputs it ran on."""
        totals = {}
        for timing in self.timings or ():
            if timing.elapsed_ns >= 0:
                totals[timing.rule] = totals.get(timing.rule, 0) + timing.elapsed_ns
        return totals


def _text(value, what, nul_allowed=False):
    """A str as UTF-8, bytes as they are. The C functions read text up to its first NUL byte, so a NUL
    inside a value would cut it short unseen: refused (batches carry such values whole)."""
    if isinstance(value, str):
        try:
            data = value.encode()
        except UnicodeEncodeError as error:
            raise QuillmarError(f"{what} is not valid Unicode: {error}") from None
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(value).__name__}")
    nul = -1 if nul_allowed else data.find(b"\0")
    if nul >= 0:
        raise QuillmarError(f"{what} holds a NUL byte at byte {nul}: the library would read only the text "
                            f"before it (batches take such values whole)")
    return data


def _optional_text(value, what):
    return None if value is None else _text(value, what)


def _u32(value, what):
    number = operator.index(value)
    if not 0 <= number < _U32:
        raise ValueError(f"{what} must fit in 32 unsigned bits, got {number}")
    return number


def _code(value, enum_type, what):
    """An enum member, its display name, or a plain int code."""
    if isinstance(value, str):
        return int(enum_type.from_name(value))
    return _u64(value, what)


def _details(packed):
    """The texts packed in a record's details: each followed by NUL, zeros after the last."""
    packed = packed.rstrip(b"\0")
    return tuple(text.decode(errors="replace") for text in packed.split(b"\0")) if packed else ()


class Quillmar:
    """libquillmar with Python types. `library` is None (found as quillmar.find_library() says), a
    path, or a quillmar.Library; `native` is the Library underneath, for the raw C functions.

    One object serves any number of threads at once; it holds no state besides the library.
    """

    def __init__(self, library=None):
        self.native = library if isinstance(library, Library) else load(library)
        size = self.native.get_cevalresult_size()
        if size != RECORD_SIZE:
            raise QuillmarError(f"{self.native.path} has {size}-byte result records, this package reads "
                                f"{RECORD_SIZE}-byte ones")

    # ------------------------------------------------------------------ failures

    def _failure(self, export):
        status, message, stack = self.native.last_error()
        if status <= 0:
            message = f"{export} failed and left no error message"
        return QuillmarError(message, stack, export)

    def _check(self, export, status):
        if status != 0:
            raise self._failure(export)

    def _answer(self, export, call, failure_value):
        """The answer of a check whose failure value is also an ordinary answer: the thread's stored
        failure, present only after a failing call, tells them apart."""
        if self.native.last_error_message_length() > 0:
            self.native.last_error()  # left unread by an earlier raw call: not this call's
        answer = call()
        if answer == failure_value and self.native.last_error_message_length() > 0:
            raise self._failure(export)
        return answer

    # ------------------------------------------------------------------ configuration

    def init(self):
        """Builds the rule tables; installs no logger (a later init_with_options changes nothing)."""
        self._check("init", self.native.init())

    def init_with_options(self, log_dir, log_level=None, enable_logging=True):
        """Builds the rule tables and installs the logger, writing to a new file in `log_dir` at
        `log_level` ("error", "warn", "info", "debug" or "trace", any case; None or another name
        means warn). QUILLMAR_TORVANE_LOG_LEVEL and QUILLMAR_TORVANE_LOG_DIR, when both are usable,
        win over these options. Only the first successful initialization of a process counts."""
        self._check("init_with_options",
                    self.native.init_with_options(bool(enable_logging), _text(os.fsencode(log_dir), "log_dir"),
                                                  _optional_text(log_level, "log_level")))

    def change_log_settings(self, enable_logging, log_level=None):
        """Switches logging on or off, or changes its level, after initialization."""
        self._check("change_log_settings",
                    self.native.change_log_settings(bool(enable_logging), _optional_text(log_level, "log_level")))

    # ------------------------------------------------------------------ input evaluation

    def _findings(self, export, *args):
        count = ctypes.c_uint64(0)
        results = ctypes.POINTER(CEvalResult)()
        self._check(export, getattr(self.native, export)(*args, ctypes.byref(count), ctypes.byref(results)))
        try:
            raw = ctypes.string_at(results, RECORD_SIZE * count.value) if results else b""
        finally:
            self.native.free_eval_result(results)
        findings = []
        for offset in range(0, len(raw), RECORD_SIZE):
            rule, input_type, score, details = _RECORD.unpack_from(raw, offset)
            findings.append(Finding(Rule(rule), InputType(input_type), score, _details(details)))
        return findings

    def evaluate(self, value, input_type, rules=None, prefer_worth_watching=False):
        """The findings on one input value of `input_type`, one per rule that reported something, in
        rule bit order. `rules`: see quillmar.rule_mask (None: every rule). With
        `prefer_worth_watching`, rules that have a cheap worth-watching check answer only that (score
        10, no details). A finding's details hold as many texts as fit in 63 bytes."""
        return self._findings("evaluate_input", _text(value, "input"), _code(input_type, InputType, "input_type"),
                              rule_mask(rules), bool(prefer_worth_watching))

    def evaluate_header(self, name, value, rules=None, prefer_worth_watching=False):
        """The findings on one request header (its value judged as a HeaderValue)."""
        return self._findings("evaluate_header_input", _text(name, "header_name"), _text(value, "header_value"),
                              rule_mask(rules), bool(prefer_worth_watching))

    def evaluate_json(self, body, rules=None, prefer_worth_watching=False):
        """The findings on every key (JsonKey) and string value (JsonValue) of a JSON body, in
        document order; a body that is not JSON raises. The NoSQL rule never runs on bodies."""
        return self._findings("evaluate_json", _text(body, "input"), rule_mask(rules), bool(prefer_worth_watching))

    def evaluate_urlencoded(self, body, rules=None, prefer_worth_watching=False):
        """The findings on every decoded key (ParameterKey) and value (ParameterValue) of a form body."""
        return self._findings("evaluate_urlencoded", _text(body, "input"), rule_mask(rules),
                              bool(prefer_worth_watching))

    # ------------------------------------------------------------------ batches

    def evaluate_batch_buffer(self, request, grouped=False):
        """The result buffer (bytes) of a batch request buffer built by the caller (quillmar.batches
        or any FlatBuffers code), or None when the batch produced none."""
        request = bytes(request)
        if len(request) >= _U32:
            raise QuillmarError(f"a batch request of {len(request)} bytes is larger than the library takes")
        export = "evaluate_grouped_batch" if grouped else "evaluate_input_batch"
        size = ctypes.c_int32(0)
        buffer = ctypes.POINTER(ctypes.c_uint8)()
        self._check(export, getattr(self.native, export)(request, len(request), ctypes.byref(size),
                                                         ctypes.byref(buffer)))
        try:
            return ctypes.string_at(buffer, size.value) if buffer else None
        finally:
            self.native.free_batch_result(buffer)

    def evaluate_batch(self, inputs, rules=None, prefer_worth_watching=False):
        """The findings on many inputs in one call: `inputs` are BatchInput or (value, input_type[, key])
        tuples, a header value with its header name as key. Findings come in input order, each naming
        its input's position; their details are complete."""
        items = [item if isinstance(item, BatchInput) else BatchInput(*item) for item in inputs]
        keys = None
        if any(item.key is not None for item in items):
            keys = [b"" if item.key is None else _text(item.key, "key", True) for item in items]
        request = batches.build_batch_request(
            [_text(item.value, "value", True) for item in items],
            [_code(item.input_type, InputType, "input_type") for item in items], keys, rule_mask(rules),
            batches.PREFER_WORTH_WATCHING if prefer_worth_watching else None)
        return batches.read_batch_result(self.evaluate_batch_buffer(request))

    def evaluate_grouped_batch(self, groups, rules=None, prefer_worth_watching=False, timing=False):
        """The findings on groups of inputs that share an input type: `groups` are (input_type, inputs)
        pairs, where the inputs of a HeaderValue group are (name, value) pairs. A finding names its
        group and the input's position in it. With `timing`, the result also holds the time each
        selected rule took on each input."""
        wire_groups, sizes = [], []
        for input_type, inputs in groups:
            code = _code(input_type, InputType, "input_type")
            inputs = list(inputs)
            if code == InputType.HEADER_VALUE:
                wire = []
                for pair in inputs:
                    if isinstance(pair, (str, bytes, bytearray, memoryview)):
                        raise TypeError("the inputs of a HeaderValue group are (name, value) pairs")
                    name, value = pair
                    wire += [_text(name, "header name", True), _text(value, "header value", True)]
            else:
                wire = [_text(value, "value", True) for value in inputs]
            wire_groups.append((code, wire))
            sizes.append(len(inputs))
        mask = rule_mask(rules)
        request = batches.build_grouped_batch_request(
            wire_groups, mask, batches.PREFER_WORTH_WATCHING if prefer_worth_watching else None,
            True if timing else None)
        found, records = batches.read_grouped_batch_result(self.evaluate_batch_buffer(request, grouped=True))
        findings = [batches.GroupedFinding(f.input_type, f.rule, f.group_index,
                                           f.input_index // 2 if f.input_type == InputType.HEADER_VALUE
                                           else f.input_index, f.score, f.details) for f in found]
        if not timing:
            return GroupedBatchResult(findings)
        return GroupedBatchResult(findings, self._attribute(records or [], sizes, mask))

    @staticmethod
    def _attribute(records, sizes, mask):
        """The timing records name no input: they come one per selected rule, in bit order, for each
        input of each group in turn."""
        selected = [rule for rule in Rule if mask & rule]
        places = [(g, i) for g, size in enumerate(sizes) for i in range(size)]
        if len(records) != len(places) * len(selected):
            raise QuillmarError(f"the batch result holds {len(records)} timings for {len(places)} inputs and "
                                f"{len(selected)} rules")
        return [RuleTiming(*places[n // len(selected)], record.rule, record.elapsed_ns)
                for n, record in enumerate(records)]

    # ------------------------------------------------------------------ sink checks

    def _sink(self, export, *args):
        record = ctypes.POINTER(SqliSinkResult)()
        self._check(export, getattr(self.native, export)(*args, ctypes.byref(record)))
        if not record:
            return None
        try:
            r = record.contents
            return SinkResult(r.start_index, r.end_index, r.boundary_overrun_index, r.input_boundary_index)
        finally:
            self.native.free_check_query_sink_result(record)

    def check_sql_injection_query(self, query, input_index, input_len, db_type):
        """Whether the input at `input_index` (characters) of `input_len` characters changes the
        structure of the SQL statement `query` in the dialect `db_type`: a SinkResult when it spans a
        token boundary, else None."""
        return self._sink("check_sql_injection_query", _u32(input_index, "input_index"),
                          _u32(input_len, "input_len"), _u32(_code(db_type, DbType, "db_type"), "db_type"),
                          _text(query, "sql_query"))

    def check_cmd_injection_query(self, command, input_index, input_len):
        """As check_sql_injection_query, for a shell command (POSIX syntax, then Windows syntax)."""
        return self._sink("check_cmd_injection_query", _u32(input_index, "input_index"),
                          _u32(input_len, "input_len"), _text(command, "cmd_text"))

    # ------------------------------------------------------------------ semantic checks

    def does_command_contain_dangerous_path(self, command):
        """Whether a shell command names /etc/passwd, /etc/shadow or /etc/hosts, through simple
        obfuscations."""
        text = _text(command, "cmd_text")
        return self._answer("does_command_contain_dangerous_path",
                            lambda: self.native.does_command_contain_dangerous_path(text), False)

    def get_index_of_chained_command(self, command):
        """The character index where a shell command chains another command, or None."""
        text = _text(command, "cmd_text")
        index = self._answer("get_index_of_chained_command",
                             lambda: self.native.get_index_of_chained_command(text), -1)
        return None if index < 0 else index

    def does_file_path_bypass_security(self, path, is_custom_code):
        """Whether opening the file path would reach a stream or system file that must not be opened;
        `is_custom_code`: the operation comes from the application's own code."""
        text = _text(path, "path_text")
        return self._answer("does_file_path_bypass_security",
                            lambda: self.native.does_file_path_bypass_security(text, bool(is_custom_code)), False)

    def is_method_tampering(self, method):
        """Whether an HTTP method name is not one of the standard HTTP and WebDAV methods."""
        text = _text(method, "method")
        return self._answer("is_method_tampering", lambda: self.native.is_method_tampering(text), False)
