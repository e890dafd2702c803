"""The reflected-xss rule through evaluate_input, as a host sees it."""
import pytest

from quillmar import Finding

XSS, SQL = 4, 8
PARAMETER_VALUE, JSON_VALUE, URI_PATH, HEADER_VALUE, COOKIE_VALUE = 9, 6, 10, 4, 2


@pytest.mark.parametrize("text, details", [
    ("<script>alert(1)</script>", ["DAVA-XSS-38A"]),
    ("\"><img src=x onerror=alert(1)>", ["BAD-EVENT_HANDLERS-1"]),
    ("javascript:alert(1)", ["QUILLMAR-XSS-KEYWORDS-1"]),
    ("x=1;top['al'+'ert'](1)", ["BAD-JS-OBJECT"]),
    ("\\u0061lert(1)", ["BAD-JS-FUNCTION-CALL"]),          # decoded before the definitions run
    ("&lt;script&gt;alert(1)", ["BAD-JS-FUNCTION-CALL"]),  # no '<' in the input itself
    ("please print (the report)", []),
    ("alert 1", []),                                       # no markup character
    ("x=1", []),
    ("ale\\x72t(1)", []),                                  # short, and no keyword before decoding
    ("caf\u00e9 <script>\u3000", ["DAVA-XSS-38A"]),
])
def test_evaluation(q, text, details):
    expected = [Finding(XSS, PARAMETER_VALUE, 90.0, tuple(details))] if details else []
    assert q.evaluate(text, PARAMETER_VALUE, XSS) == expected


def test_input_types_it_applies_to(q):
    payload = "<script>alert(1)</script>"
    for input_type in (JSON_VALUE, URI_PATH, PARAMETER_VALUE):
        assert q.evaluate(payload, input_type, XSS) == [Finding(XSS, input_type, 90.0, ("DAVA-XSS-38A",))]
    for input_type in (HEADER_VALUE, COOKIE_VALUE):
        assert q.evaluate(payload, input_type, XSS) == []


def test_with_other_rules_in_the_mask(q):
    found = q.evaluate("1' union select '<script>'", PARAMETER_VALUE, XSS | SQL)
    assert [(f.rule, f.details) for f in found] == [(XSS, ("DAVA-XSS-38A",)), (SQL, ("SQLI-UNION-SELECT",))]


def test_long_inputs_full_of_keywords(q):
    assert q.evaluate("alert(1 (" * 20000 + "x y)", PARAMETER_VALUE, XSS) == []
    assert q.evaluate(";" + "window[/*" * 20000 + "*/" + " " * 100000, PARAMETER_VALUE, XSS) == []
    assert q.evaluate("&" * 100000 + "#60;script>", PARAMETER_VALUE, XSS) == []
    assert q.evaluate("x" * 100000 + "<svg onload=alert(1)>", PARAMETER_VALUE, XSS) == [
        Finding(XSS, PARAMETER_VALUE, 90.0, ("BAD-EVENT_HANDLERS-1",))]
