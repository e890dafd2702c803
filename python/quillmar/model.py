"""The vocabulary of the library in Python types: rules, input types, database types, findings,
sink results and the one exception every failure is raised as."""
import enum
import operator
from dataclasses import dataclass

__all__ = ["ALL_RULES", "BatchInput", "DbType", "Finding", "InputType", "QuillmarError", "Rule", "SinkResult",
           "rule_mask"]


class QuillmarError(Exception):
    """A call the library could not answer.

    `message` is the library's last error message (also the exception's text), `stack_trace` the
    stack trace the library captured where the failure was raised, and `export` the name of the C
    function that failed. Failures found before the library is called (text holding a NUL byte, a str
    that cannot be UTF-8) have no trace and `export` None.
    """
    __module__ = "quillmar"  # where hosts import it from

    def __init__(self, message, stack_trace="", export=None):
        super().__init__(message)
        self.message = message
        self.stack_trace = stack_trace
        self.export = export


class _Named(enum.IntEnum):
    """An IntEnum holding the code the C interface uses; str() gives the name the library's own
    texts use (log lines, the description of the interface)."""

    def __new__(cls, code, display_name):
        member = int.__new__(cls, code)
        member._value_ = code
        member.display_name = display_name
        return member

    def __str__(self):
        return self.display_name

    @classmethod
    def from_name(cls, name):
        """The member whose display name is `name` (exact case), or ValueError."""
        for member in cls:
            if member.display_name == name:
                return member
        raise ValueError(f"no {cls.__name__} is named {name!r}")


class Rule(_Named):
    """The ten rules, valued by their selection bit."""
    UNSAFE_FILE_UPLOAD = 1, "unsafe-file-upload"
    PATH_TRAVERSAL = 2, "path-traversal"
    REFLECTED_XSS = 4, "reflected-xss"
    SQL_INJECTION = 8, "sql-injection"
    CMD_INJECTION = 16, "cmd-injection"
    NOSQL_INJECTION_MONGO = 32, "nosql-injection-mongo"
    BOT_BLOCKER = 64, "bot-blocker"
    SSJS_INJECTION = 128, "ssjs-injection"
    METHOD_TAMPERING = 256, "method-tampering"
    PROTOTYPE_POLLUTION = 512, "prototype-pollution"


ALL_RULES = 1023  # every rule bit


class InputType(_Named):
    """Where in a request an input was found, valued by its code."""
    COOKIE_NAME = 1, "CookieName"
    COOKIE_VALUE = 2, "CookieValue"
    HEADER_KEY = 3, "HeaderKey"
    HEADER_VALUE = 4, "HeaderValue"
    JSON_KEY = 5, "JsonKey"
    JSON_VALUE = 6, "JsonValue"
    METHOD = 7, "Method"
    PARAMETER_KEY = 8, "ParameterKey"
    PARAMETER_VALUE = 9, "ParameterValue"
    URI_PATH = 10, "UriPath"
    URL_PARAMETER = 11, "UrlParameter"
    MULTIPART_NAME = 12, "MultipartName"
    XML_VALUE = 13, "XmlValue"
    RAW_BODY = 14, "RawBody"


class DbType(_Named):
    """The SQL dialect of check_sql_injection_query; any other code tokenizes as UNKNOWN does."""
    UNKNOWN = 0, "Unknown"
    DB2 = 1, "DB2"
    MYSQL = 2, "MySQL"
    ORACLE = 3, "Oracle"
    POSTGRES = 4, "Postgres"
    SQLITE = 5, "Sqlite"
    SQLSERVER = 6, "SqlServer"


@dataclass(frozen=True)
class Finding:
    """One rule's finding on one input: the rule, where the input was found, its score, and the
    identifiers of the signatures or keywords that matched (empty for a worth-watching finding)."""
    rule: Rule
    input_type: InputType
    score: float
    details: tuple


@dataclass(frozen=True)
class SinkResult:
    """An input that reaches across a token boundary of a statement; character indices."""
    start_index: int
    end_index: int
    boundary_overrun_index: int
    input_boundary_index: int


@dataclass(frozen=True)
class BatchInput:
    """One input of a plain batch; `key` is the header name of a HeaderValue input."""
    value: object
    input_type: InputType
    key: object = None


def _u64(value, what):
    number = operator.index(value)
    if not 0 <= number < 2**64:
        raise ValueError(f"{what} must fit in 64 unsigned bits, got {number}")
    return number


def _rule(item):
    return Rule.from_name(item) if isinstance(item, str) else Rule(operator.index(item))


def rule_mask(rules=None):
    """The selection mask of `rules`: None for every rule; a Rule or a rule name; an iterable of
    them; or an int mask, passed on as it is (the library judges it)."""
    if rules is None:
        return ALL_RULES
    if isinstance(rules, bool):
        raise TypeError("rules must be rules, rule names or an int mask, not bool")
    if isinstance(rules, str):
        return int(Rule.from_name(rules))
    if isinstance(rules, int):
        return _u64(rules, "the rule mask")
    mask = 0
    for item in rules:
        mask |= _rule(item)
    return mask
