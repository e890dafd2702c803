"""quillmar: libquillmar.so for Python hosts.

    import quillmar
    q = quillmar.Quillmar()
    q.evaluate("1' union select 2", quillmar.InputType.PARAMETER_VALUE, [quillmar.Rule.SQL_INJECTION])

Quillmar wraps every C function with Python types; quillmar.batches builds and reads batch buffers;
load() gives the raw ctypes functions (quillmar.native).
"""
from quillmar.api import GroupedBatchResult, Quillmar, RuleTiming
from quillmar.batches import BatchFinding, GroupedFinding
from quillmar.model import (ALL_RULES, BatchInput, DbType, Finding, InputType, QuillmarError, Rule, SinkResult,
                            rule_mask)
from quillmar.native import CEvalResult, CmdiSinkResult, Library, SqliSinkResult, find_library, load

__all__ = ["ALL_RULES", "BatchFinding", "BatchInput", "CEvalResult", "CmdiSinkResult", "DbType", "Finding",
           "GroupedBatchResult", "GroupedFinding", "InputType", "Library", "Quillmar", "QuillmarError", "Rule",
           "RuleTiming", "SinkResult", "SqliSinkResult", "find_library", "load", "rule_mask"]
