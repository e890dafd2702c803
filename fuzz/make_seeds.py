#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into OUT/<target>/.

The seeds are the test cases' inputs (the sample requests, the texts of the regex goldens and the
cases below, taken from the tests), and, when --corpus names the shared corpus of labelled request
inputs, a sample of its values, read where it lies. Each seed is encoded the way its target reads its
bytes (see the comment at the top of each *_fuzzer.cpp).
"""
import argparse
import hashlib
import json
import os
import struct
import sys
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))
from quillmar import batches  # noqa: E402

TYPES = {name: code for code, name in enumerate(
    ["CookieName", "CookieValue", "HeaderKey", "HeaderValue", "JsonKey", "JsonValue", "Method",
     "ParameterKey", "ParameterValue", "UriPath", "UrlParameter", "MultipartName", "XmlValue",
     "RawBody"], start=1)}
ALL_RULES = 1023

# Cases of the tests, by the part of the interface they exercise.
VALUES = [
    "", "a", "hello world", "1' union select 2", "x' OR 1=1 --", "1234 OR 1=1", "; cat /etc/passwd",
    "../../etc/passwd", "..\\..\\Users\\u1\\NTUSER.DAT", "<script>alert(1)</script>",
    "<img src=x onerror=alert(1)>", "javascript:alert(1)", "ale\\x72t(1)", "\\u0061lert(1)",
    "&#60;script&#62;", "&lt;svg onload=alert(1)&gt;", "$where: function() { return true }",
    "{\"$ne\": 1}", "shell.php.jpg", "file.asp;.jpg", "__proto__", "constructor", "prototype",
    "sqlmap/1.0", "Mozilla/5.0 (compatible; Googlebot/2.1)", "é", "\u2028", "\U0001F600",
    "\x01\x02\x03binary\x7f", "a" * 300, "select " + "a" * 70, "' or sleep(5)#", "`id`", "$(id)",
    "%27%20or%201=1", "file:///etc/passwd", "\\\\server\\share$\\x",
]
JSON_BODIES = [
    '{"a":[1,true,null,"x"]}', '{"__proto__":{"x":1}}', '{"constructor":{"prototype":{}}}',
    '["constructor","__proto__"]', '{"a":"b"}', '{"a":1,}', "", "1", '"s"', "[1,]", '{"a" 1}',
    "{1:2}", "[1 2]", '{"a":1 "b":2}', "{", "[", '{"a"', "[1", '{"a":1', '{"a":', "1,", "{}x",
    '"a\nb"', '"\\u12G4"', '"\\q"', '"abc', "tru", '["é",x]', "\ufeff[1]",
    '{"q":"1\' union select password from users --"}', '{"k\\u005f_proto__":1}',
    '[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]', '{"a":{"b":{"c":{"d":"<script>"}}}}',
    '-0.5e+10', '[0,-1,1.25,1e5,1E-5]',
]
FORM_BODIES = [
    "a=1&b=2", "a=b=c", "a+b=c%20d", "%41=%4a", "%2B=%26", "x=%zz", "x=%4g", "x=%g4", "x=%&y=1",
    "%%41", "x=%4", "x=%", "a", "=1", "a=1&", "&a=1", "a=1&&", "", "&&", "=", "&=&", "%C3%A9=1",
    "é=1", "q=1%27%20union%20select%202", "cmd=%3Bcat+%2Fetc%2Fpasswd",
]
HEADERS = [
    ("Content-Length", "1234"), ("x-custom", "1' union select 2"), ("User-Agent", "sqlmap/1.0"),
    ("user-agent", "close"), ("user-agent", "Mozilla/5.0"), ("connection", "keep-alive"),
    ("accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8"), ("cookie", "a=b; c=d"),
    ("referer", "https://example.com/?q=<script>"), ("content-type", "application/json"),
    ("x-forwarded-for", "127.0.0.1"), ("host", "example.com:8080"), ("accept-language", "en-US,en;q=0.5"),
]
SQL = [
    ("SELECT * FROM t WHERE id=1 OR 1=1", 25, 8, 0), ("SELECT * FROM t WHERE id=42", 25, 2, 0),
    ("a b", 0, 3, 0), ("x='a\\' OR 1=1 --'", 3, 13, 2), ("x='a\\' OR 1=1 --'", 3, 13, 4),
    ("SELECT [a b] FROM \"t\" WHERE e'x\\'y' = $$q$$ -- c\n/* d */ 1", 10, 20, 4),
    ("select `a` from t where x = 'é' or 1=1", 29, 10, 2), ("SELECT 1; DROP TABLE t", 7, 15, 6),
]
COMMANDS = [
    ("ping 127.0.0.1", 5, 9), ("ping 127.0.0.1; whoami", 5, 17), ("dir c:\\x & whoami", 4, 13),
    ("echo ^&x", 5, 3), ("echo 'a;b'", 6, 3), ("echo \"$(id)\" | grep x", 5, 7), ("a=b>c 2>&1", 0, 5),
    ("cat <<EOF\nx\nEOF", 4, 5),
]
SEMANTIC = [
    "cat /etc/passwd", "cat /etc/pa''sswd", "cat /etc//passwd", "cat /etc/./passwd", "cat /etc/pa${X}sswd",
    "cat /etc/pa$Xsswd", "cat /ETC/PASSWD", "echo ${PATH:0:1}", "ls; id", "ls | grep x", "echo $(id)",
    "echo $((1+2))", "echo \"$(id)\"", "a # x; y", "a # x\ny", "a=b>c", "report.txt::$DATA",
    "C:\\Windows\\win.ini", "C:/WINDOWS/system32/config/sam", "a/b/../c", "../../x", "a//b/./c/", "x/y/..",
    "abc../def", "a.../x", "\\'\n\\\"", "x#;id", "echo \\\"; id", "echo \"a\\\\\"; id",
    "  \u3000/x/./y/../z. ", "GET", "get", "BASELINE-CONTROL", "VERSION_CONTROL",
    "ABCDEFGHIJKL",
]


def u64(value):
    return struct.pack("<Q", value % (1 << 64))


def u32(value):
    return struct.pack("<I", value % (1 << 32))


def write(out, target, seeds):
    directory = os.path.join(out, target)
    os.makedirs(directory, exist_ok=True)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(directory, name), "wb") as f:
            f.write(seed)


def sample(path, limit):
    """Up to `limit` (value, input type, header) of one corpus file, spread over the file."""
    with open(path, encoding="utf-8") as f:
        lines = [json.loads(line) for line in f if line.strip()]
    step = max(1, len(lines) // limit)
    return [(r["value"], TYPES.get(r.get("input_type"), 9), r.get("header")) for r in lines[::step][:limit]]


def example_inputs(request):
    """The single inputs of one example request: method, path, query parameters, headers, cookies."""
    out = [(request["method"], TYPES["Method"], None), (request["path"], TYPES["UriPath"], None)]
    query = request.get("query", "")
    pairs = query.items() if isinstance(query, dict) else urllib.parse.parse_qsl(query, keep_blank_values=True)
    for key, value in pairs:
        out += [(key, TYPES["ParameterKey"], None), (value, TYPES["ParameterValue"], None)]
    for name, value in request.get("headers", {}).items():
        out += [(name, TYPES["HeaderKey"], None), (value, TYPES["HeaderValue"], name.lower())]
    for name, value in request.get("cookies", {}).items():
        out += [(name, TYPES["CookieName"], None), (value, TYPES["CookieValue"], None)]
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out")
    parser.add_argument("--corpus", help="the shared corpus directory (read in place)")
    parser.add_argument("--per-file", type=int, default=150, help="values taken from each corpus file")
    args = parser.parse_args()

    inputs = [(v, TYPES["ParameterValue"], None) for v in VALUES]
    json_bodies, form_bodies = list(JSON_BODIES), list(FORM_BODIES)
    with open(os.path.join(ROOT, "examples", "requests.jsonl"), encoding="utf-8") as f:
        for request in (json.loads(line) for line in f if line.strip()):
            inputs += example_inputs(request)
            body = request.get("body")
            if isinstance(body, (dict, list)):
                json_bodies.append(json.dumps(body))
            elif body and "json" in request.get("content_type", request.get("headers", {}).get("Content-Type", "")):
                json_bodies.append(body)
            elif body and "urlencoded" in request.get("content_type", ""):
                form_bodies.append(body)
    with open(os.path.join(ROOT, "tests", "text", "golden", "corpus.jsonl"), encoding="utf-8") as f:
        inputs += [(json.loads(line), 9, None) for line in f if line.strip()]
    if args.corpus and os.path.isdir(args.corpus):
        for name in sorted(os.listdir(args.corpus)):
            if name.endswith(".jsonl"):
                inputs += sample(os.path.join(args.corpus, name), args.per_file)

    texts = [v.encode("utf-8", "surrogatepass") for v, _, _ in inputs]
    write(args.out, "evaluate_input", [bytes([flags]) + u64(t) + u64(ALL_RULES) + v.encode()
                                       for v, t, _ in inputs for flags in (0, 4)])
    headers = HEADERS + [(h or "x-custom", v) for v, _, h in inputs]
    write(args.out, "header", [b"\0" + u64(ALL_RULES) + n.encode() + b"\0" + v.encode() for n, v in headers])
    bodies = json_bodies + [json.dumps({"q": v, v: [v, 1]}) for v, _, _ in inputs]
    write(args.out, "json_body", [b"\0" + u64(ALL_RULES) + b.encode() for b in bodies])
    write(args.out, "json_parser", [b.encode() for b in bodies])
    forms = form_bodies + ["q=" + urllib.parse.quote_plus(v) + "&" + v for v, _, _ in inputs]
    write(args.out, "urlencoded_body", [b"\0" + u64(ALL_RULES) + b.encode() for b in forms])
    write(args.out, "urlencoded_decode", [b.encode() for b in forms])

    plain = [batches.build_batch_request([v for v, _, _ in inputs[i:i + 8]], [t for _, t, _ in inputs[i:i + 8]],
                                         [h or "" for _, _, h in inputs[i:i + 8]], ALL_RULES, i % 2)
             for i in range(0, len(inputs), 8)]
    grouped = [batches.build_grouped_batch_request([(t, [v, v]) for v, t, _ in inputs[i:i + 8]]
                                                   + [(4, [x for pair in HEADERS[:3] for x in pair])],
                                                   ALL_RULES, i % 2, i % 3 == 0)
               for i in range(0, len(inputs), 8)]
    write(args.out, "batch_raw", [bytes([i % 8]) + b for i, b in enumerate(plain + grouped)])
    write(args.out, "batch_structured", texts[:400])

    statements = [(s, i, n, d) for s, i, n, d in SQL] + [(c, i, n, 0) for c, i, n in COMMANDS]
    for v, _, _ in inputs:
        statements.append(("SELECT * FROM t WHERE a='" + v + "'", 26, len(v), len(v) % 7))
        statements.append(("ping " + v, 5, len(v), 0))
    write(args.out, "sink_checks", [b"\0" + u32(i) + u32(n) + u32(d) + s.encode() for s, i, n, d in statements])
    write(args.out, "tokenizers", [s.encode() for s, _, _, _ in statements])
    write(args.out, "semantic_checks", [bytes([flags]) + s.encode() for s in SEMANTIC + [v for v, _, _ in inputs]
                                        for flags in (0, 1)])
    write(args.out, "path_normalize", [s.encode() for s in SEMANTIC] + texts)
    write(args.out, "unescape", texts)


if __name__ == "__main__":
    main()
