"""The low level: libquillmar's 24 C functions as typed ctypes functions, its records, and where the
library is found. quillmar.Quillmar builds the Python API on top of this; use it directly only to
reach the C contract as it stands (null pointers, raw masks and buffers, the last-error calls)."""
import ctypes
import os
import threading

from quillmar.model import QuillmarError

__all__ = ["CEvalResult", "CmdiSinkResult", "Library", "SONAME", "SqliSinkResult", "find_library", "load"]

SONAME = "libquillmar.so.1"  # the installed library, found by the system loader
LIBRARY_VARIABLE = "QUILLMAR_LIBRARY"


class CEvalResult(ctypes.Structure):
    """One finding: 88 bytes, packed."""
    _pack_ = 1
    _fields_ = [
        ("rule", ctypes.c_int64),
        ("input_type", ctypes.c_uint64),
        ("score", ctypes.c_double),
        ("details", ctypes.c_ubyte * 64),
    ]


class SqliSinkResult(ctypes.Structure):
    _fields_ = [
        ("start_index", ctypes.c_uint64),
        ("end_index", ctypes.c_uint64),
        ("boundary_overrun_index", ctypes.c_uint64),
        ("input_boundary_index", ctypes.c_uint64),
    ]


CmdiSinkResult = SqliSinkResult  # the command sink check returns the same record

_RESULTS = ctypes.POINTER(ctypes.POINTER(CEvalResult))
_COUNT = ctypes.POINTER(ctypes.c_uint64)
_BUFFER = ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))
_SINK = ctypes.POINTER(ctypes.POINTER(SqliSinkResult))
_TEXT, _BOOL = ctypes.c_char_p, ctypes.c_uint8  # a C bool: one byte of which only the lowest bit counts

SIGNATURES = {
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
    "init_with_options": (ctypes.c_int32, [_BOOL, _TEXT, _TEXT]),
    "change_log_settings": (ctypes.c_int32, [_BOOL, _TEXT]),
    "evaluate_input": (ctypes.c_int32, [_TEXT, ctypes.c_uint64, ctypes.c_uint64, _BOOL, _COUNT, _RESULTS]),
    "evaluate_header_input": (ctypes.c_int32, [_TEXT, _TEXT, ctypes.c_uint64, _BOOL, _COUNT, _RESULTS]),
    "evaluate_json": (ctypes.c_int32, [_TEXT, ctypes.c_uint64, _BOOL, _COUNT, _RESULTS]),
    "evaluate_urlencoded": (ctypes.c_int32, [_TEXT, ctypes.c_uint64, _BOOL, _COUNT, _RESULTS]),
    "evaluate_input_batch": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32),
                                              _BUFFER]),
    "evaluate_grouped_batch": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32),
                                                _BUFFER]),
    "check_sql_injection_query": (ctypes.c_int32, [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, _TEXT, _SINK]),
    "check_cmd_injection_query": (ctypes.c_int32, [ctypes.c_uint32, ctypes.c_uint32, _TEXT, _SINK]),
    "does_command_contain_dangerous_path": (ctypes.c_bool, [_TEXT]),
    "get_index_of_chained_command": (ctypes.c_int64, [_TEXT]),
    "does_file_path_bypass_security": (ctypes.c_bool, [_TEXT, _BOOL]),
    "is_method_tampering": (ctypes.c_bool, [_TEXT]),
}


class Library:
    """The loaded library: each C function is an attribute of the same name, typed as above."""

    def __init__(self, path):
        self.path = path
        try:
            self.dll = ctypes.CDLL(path)
        except OSError as error:
            raise QuillmarError(f"cannot load {path}: {error}") from None
        missing = [name for name in SIGNATURES if not hasattr(self.dll, name)]
        if missing:
            raise QuillmarError(f"{path} lacks the functions {', '.join(missing)}: not a libquillmar of this version")
        for name, (restype, argtypes) in SIGNATURES.items():
            function = getattr(self.dll, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def last_error(self):
        """(status, message, stack trace) of the calling thread's stored failure, which this reads and
        removes; status is the message length, or 0 when nothing was stored."""
        message = ctypes.create_string_buffer(max(self.last_error_message_length(), 1))
        stack = ctypes.create_string_buffer(max(self.last_error_stack_length(), 1))
        status = self.last_error_message(message, len(message), stack, len(stack))
        return status, message.value.decode(errors="replace"), stack.value.decode(errors="replace")


def find_library():
    """Where the library is taken from: $QUILLMAR_LIBRARY when set (and nothing else then); else
    libquillmar.so inside or next to the package; else the build tree of the source checkout that holds
    the package (build/libquillmar.so); else the installed library, through the system loader."""
    chosen = os.environ.get(LIBRARY_VARIABLE)
    if chosen:
        return chosen
    package = os.path.dirname(os.path.abspath(__file__))
    places = [os.path.join(package, "libquillmar.so"), os.path.join(os.path.dirname(package), "libquillmar.so")]
    checkout = os.path.dirname(os.path.dirname(package))  # <checkout>/python/quillmar
    if os.path.isfile(os.path.join(checkout, "include", "quillmar.h")):
        places.append(os.path.join(checkout, "build", "libquillmar.so"))
    return next((place for place in places if os.path.isfile(place)), SONAME)


_LOADED = {}
_LOADING = threading.Lock()


def _after_fork_in_child():
    # Another thread of the parent may have held the lock when the process forked.
    global _LOADING
    _LOADING = threading.Lock()


os.register_at_fork(after_in_child=_after_fork_in_child)


def load(path=None):
    """The Library at `path`, or where find_library() says; each path is loaded once per process."""
    where = os.fspath(path) if path is not None else find_library()
    with _LOADING:
        library = _LOADED.get(where)
        if library is None:
            try:
                library = Library(where)
            except QuillmarError as error:
                if path is None and where == SONAME:
                    raise QuillmarError(
                        f"libquillmar not found: no {LIBRARY_VARIABLE} set, no libquillmar.so next to the "
                        f"package or in a source checkout's build/, and the system loader has no {SONAME} "
                        f"({error})") from None
                raise
            _LOADED[where] = library
    return library
