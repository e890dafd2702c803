"""The quillmar command end to end: the built binary on the bundled examples and on bad input."""
import json
import os
import subprocess

import pytest

ROOT = os.environ.get("QUILLMAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CLI = os.environ.get("QUILLMAR_CLI", os.path.join(ROOT, "build", "quillmar"))
REQUESTS = os.path.join(ROOT, "examples", "requests.jsonl")
ACCESS_LOG = os.path.join(ROOT, "examples", "access.log")

ALL_RULES = {"unsafe-file-upload", "path-traversal", "reflected-xss", "sql-injection", "cmd-injection",
             "nosql-injection-mongo", "bot-blocker", "ssjs-injection", "method-tampering", "prototype-pollution"}


def run(*args, stdin=None, env=None):
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, env=env, timeout=120)


def jsonl(stdout):
    return [json.loads(line) for line in stdout.decode().splitlines()]


def findings_by_request(records):
    found = {}
    for r in records:
        if r["record"] == "finding":
            found.setdefault((os.path.basename(r["file"]), r["line"]), set()).add(r["rule"])
    return found


@pytest.fixture(scope="module")
def example_scan():
    result = run("scan", "--output", "jsonl", REQUESTS, ACCESS_LOG)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""  # no malformed lines, and no progress bar when stderr is not a terminal
    return jsonl(result.stdout)


def test_examples_cover_every_rule_and_leave_ordinary_traffic_alone(example_scan):
    findings = [r for r in example_scan if r["record"] == "finding"]
    in_requests = {f["rule"] for f in findings if f["file"] == REQUESTS}
    in_log = {f["rule"] for f in findings if f["file"] == ACCESS_LOG}
    assert in_requests == ALL_RULES
    assert in_log == ALL_RULES - {"unsafe-file-upload"}  # a log line carries no multipart file name

    # The ordinary requests (before the first attack in each file) have no findings at all.
    with open(REQUESTS) as f:
        ids = {n: json.loads(line)["id"] for n, line in enumerate(f, 1)}
    flagged_ids = {ids[f["line"]] for f in findings if f["file"] == REQUESTS}
    assert not flagged_ids & {"home", "search", "login", "order", "order-update", "health", "cors", "avatar"}
    assert {f["line"] for f in findings if f["file"] == ACCESS_LOG}.isdisjoint(range(1, 10))

    # Each attack is found by the rule it was written for.
    expected = {"sqli-union": "sql-injection", "sqli-login": "sql-injection", "sqli-cookie": "sql-injection",
                "cmdi-ping": "cmd-injection", "cmdi-json": "cmd-injection", "traversal": "path-traversal",
                "traversal-path": "path-traversal", "xss-search": "reflected-xss", "xss-comment": "reflected-xss",
                "ssjs": "ssjs-injection", "nosql-where": "nosql-injection-mongo", "nosql-or": "nosql-injection-mongo",
                "upload-php": "unsafe-file-upload", "bot-scanner": "bot-blocker", "bot-copier": "bot-blocker",
                "method-tamper": "method-tampering", "proto-json": "prototype-pollution",
                "proto-query": "prototype-pollution"}
    by_id = {}
    for f in findings:
        if f["file"] == REQUESTS:
            by_id.setdefault(ids[f["line"]], set()).add(f["rule"])
    for request_id, rule in expected.items():
        assert rule in by_id.get(request_id, set()), request_id


def test_findings_say_why_a_request_matched(example_scan):
    findings = [r for r in example_scan if r["record"] == "finding"]
    union = [f for f in findings if f["file"] == REQUESTS and f["line"] == 9 and f["rule"] == "sql-injection"]
    assert union and union[0]["input_type"] == "ParameterValue" and union[0]["input"] == "query:id"
    assert union[0]["value"] == "7' UNION SELECT username, password FROM users-- -"
    assert union[0]["score"] == 90 and union[0]["details"] and all(d.startswith("SQLI") for d in union[0]["details"])
    assert union[0]["request"].startswith("GET /products")
    bot = [f for f in findings if f["rule"] == "bot-blocker" and f["file"] == REQUESTS]
    assert {"Nikto", "HTTrack"} <= {d for f in bot for d in f["details"]}
    assert all(f["input"] == "header:User-Agent" and f["input_type"] == "HeaderValue" for f in bot)
    upload = [f for f in findings if f["rule"] == "unsafe-file-upload"]
    assert upload[0]["input_type"] == "MultipartName" and upload[0]["value"] == "shell.php"


def test_summary_counts_agree_with_the_findings(example_scan):
    summary = example_scan[-1]
    findings = [r for r in example_scan if r["record"] == "finding"]
    assert summary["record"] == "summary" and all(r["record"] == "finding" for r in example_scan[:-1])
    assert summary["findings"] == len(findings)
    assert summary["requests"] == 26 + 27
    assert summary["malformed_lines"] == 0
    assert set(summary["rules"]) == ALL_RULES
    for rule, stats in summary["rules"].items():
        assert stats["findings"] == sum(1 for f in findings if f["rule"] == rule)
        assert stats["requests"] == len({(f["file"], f["line"]) for f in findings if f["rule"] == rule})


@pytest.mark.parametrize("extra", [["--timing"], ["--batch-size", "1"], ["--batch-size", "1000"]])
def test_grouped_and_differently_sized_batches_find_the_same(example_scan, extra):
    result = run("scan", "--output", "jsonl", *extra, REQUESTS, ACCESS_LOG)
    assert result.returncode == 0, result.stderr
    records = jsonl(result.stdout)
    key = lambda r: (r["file"], r["line"], r["rule"], r["input"], r["value"], r["score"], tuple(r["details"]))
    assert sorted(map(key, records[:-1])) == sorted(map(key, example_scan[:-1]))
    if extra == ["--timing"]:
        rules = records[-1]["rules"]
        assert rules["sql-injection"]["runs"] > 0 and rules["sql-injection"]["total_ns"] >= 0
        assert rules["sql-injection"]["slowest"].startswith(REQUESTS) or rules["sql-injection"]["slowest"].startswith(ACCESS_LOG)


def test_table_output_groups_findings_under_their_request():
    result = run("scan", "--timing", REQUESTS)
    assert result.returncode == 0, result.stderr
    out = result.stdout.decode()
    assert out.splitlines()[0].split() == ["SCORE", "RULE", "INPUT", "VALUE", "MATCHED"]
    assert f"{REQUESTS}:9  GET /products" in out
    row = next(line for line in out.splitlines() if "ParameterValue query:id" in line)
    assert "sql-injection" in row and "90" in row and "SQLI" in row
    assert "26 requests" in out and "RUNS" in out and "SLOWEST INPUT" in out
    for rule in ALL_RULES:
        assert any(line.split()[:1] == [rule] for line in out.splitlines()), rule


def test_fail_at_sets_the_exit_status(tmp_path):
    benign = tmp_path / "benign.jsonl"
    benign.write_text('{"method": "GET", "path": "/about", "query": "lang=en"}\n')
    assert run("scan", "--fail-at", "10", str(benign)).returncode == 0
    assert run("scan", "--fail-at", "90", REQUESTS).returncode == 1
    # Nosql findings score 10: with only that rule, a threshold of 60 is never reached.
    assert run("scan", "--rules", "nosql-injection-mongo", "--fail-at", "60", REQUESTS).returncode == 0
    assert run("scan", "--rules", "nosql-injection-mongo", "--fail-at", "10", REQUESTS).returncode == 1
    assert run("eval", "--fail-at", "90", "1' union select password from users --").returncode == 1
    assert run("eval", "--fail-at", "90", "hello world").returncode == 0


def test_malformed_lines_are_reported_with_their_number_and_skipped(tmp_path):
    requests = tmp_path / "mixed.jsonl"
    requests.write_bytes(b"\n".join([
        b'{"method": "GET", "path": "/a", "query": "id=1%27 UNION SELECT password FROM users-- -"}',
        b'{"method": "GET", "path": ',                        # truncated JSON
        b'["GET", "/b"]',                                     # not an object
        b'{"method": "GET", "headers": 7}',                   # wrong field type
        b'{"method": "GET", "path": "/\xff"}',                # not UTF-8
        b'',
        b'# a comment',
        b'{"method": "GET", "path": "/c", "query": "f=../../../etc/passwd"}',
    ]) + b"\n")
    result = run("scan", "--output", "jsonl", str(requests))
    assert result.returncode == 0
    errors = result.stderr.decode().splitlines()
    assert [e.split(": skipped malformed line: ")[0] for e in errors] == [
        f"quillmar: {requests}:{n}" for n in (2, 3, 4, 5)]
    assert "not valid JSON" in errors[0] and "JSON object" in errors[1] and "'headers'" in errors[2]
    records = jsonl(result.stdout)
    assert {(r["line"], r["rule"]) for r in records if r["record"] == "finding"} >= {
        (1, "sql-injection"), (8, "path-traversal")}
    assert records[-1]["malformed_lines"] == 4 and records[-1]["requests"] == 2


def test_malformed_access_log_lines(tmp_path):
    log = tmp_path / "access.log"
    log.write_text("\n".join([
        '192.0.2.1 - - [12/Mar/2024:10:00:00 +0000] "GET /x?id=1%27%20OR%201=1-- HTTP/1.1" 200 5',
        'garbage that is no log line',
        '192.0.2.1 - - [12/Mar/2024:10:00:01 +0000] "\\x16\\x03\\x01" 400 0',
        '192.0.2.1 - - [12/Mar/2024:10:00:02 +0000] "GET /unterminated',
        '192.0.2.1 - - [12/Mar/2024:10:00:03 +0000] "GET /q?f=..%2f..%2fetc%2fpasswd HTTP/1.1" 200 12 "-" "curl/8.5"',
    ]) + "\n")
    result = run("scan", "--output", "jsonl", str(log))
    assert result.returncode == 0
    assert [e.split(": skipped")[0] for e in result.stderr.decode().splitlines()] == [
        f"quillmar: {log}:{n}" for n in (2, 3, 4)]
    rules = {(r["line"], r["rule"]) for r in jsonl(result.stdout) if r["record"] == "finding"}
    assert (1, "sql-injection") in rules and (5, "path-traversal") in rules


def test_request_splitting(tmp_path):
    # Query and form parameters are URL-decoded (bytes that are not UTF-8 read as Latin-1), cookies
    # come from the Cookie header, JSON bodies are walked to every key and string, bracketed keys
    # are split, and an inline JSON body needs no content type.
    requests = tmp_path / "r.jsonl"
    requests.write_text("\n".join(json.dumps(r) for r in [
        {"method": "POST", "path": "/p%2e%2e%2f", "query": "a%ff=1%27+union+select+1--",
         "headers": [["Cookie", "sid=x; q=1%27%20OR%201%3D1%20--"], ["X-Trace", "abc"]],
         "content_type": "application/x-www-form-urlencoded", "body": "name=bob&__proto__[x]=1"},
        {"method": "PUT", "path": "/j", "body": {"outer": {"list": ["ok", "__proto__"]}}},
    ]) + "\n")
    result = run("scan", "--output", "jsonl", "--rules", "sql-injection,prototype-pollution", str(requests))
    assert result.returncode == 0, result.stderr
    found = {(r["line"], r["rule"], r["input_type"], r["input"], r["value"])
             for r in jsonl(result.stdout) if r["record"] == "finding"}
    assert (1, "sql-injection", "ParameterValue", "query:a\u00ff", "1' union select 1--") in found
    assert (1, "prototype-pollution", "ParameterKey", "form:__proto__[x]", "__proto__") in found
    assert (1, "sql-injection", "CookieValue", "cookie:q", "1' OR 1=1 --") in found
    assert (2, "prototype-pollution", "JsonValue", "json:$.outer.list[1]", "__proto__") in found


def test_hostile_text_cannot_drive_the_terminal(tmp_path):
    evil = "\x1b]0;owned\x07\x1b[2J\u202e' union select password from users --"
    requests = tmp_path / "evil.jsonl"
    requests.write_text(json.dumps({"method": "GET", "path": "/\x1b[31mred", "query": {"q": evil}}) + "\n" +
                        '{"method": "\x1b[2J' + "\n")
    log = tmp_path / "evil.log"
    log.write_text('192.0.2.1 - - [12/Mar/2024:10:00:00 +0000] "\x1b[2J\u202e" 400 0\n')
    result = run("scan", str(requests), str(log))
    for stream in (result.stdout, result.stderr):
        assert b"\x1b" not in stream and b"\x07" not in stream and "\u202e".encode() not in stream
    assert b"\\x1B]0;owned\\x07" in result.stdout and b"\\u202E" in result.stdout
    assert b"\\x1B[2J\\u202E" in result.stderr  # the malformed line's text, escaped in the error message
    result = run("scan", "--output", "jsonl", str(requests))
    assert b"\x1b" not in result.stdout and jsonl(result.stdout)[0]["value"] == evil


def test_standard_input_is_scanned():
    with open(ACCESS_LOG, "rb") as f:
        result = run("scan", "--output", "jsonl", "-", stdin=f.read())
    assert result.returncode == 0 and jsonl(result.stdout)[-1]["requests"] == 27


@pytest.mark.parametrize("args,message", [
    (["scan", "/nonexistent/requests.jsonl"], "cannot read /nonexistent/requests.jsonl: No such file or directory"),
    (["scan", "/"], "cannot read /: Is a directory"),
    (["eval", "--file", "/nonexistent", "--type", "JsonValue"], "cannot read /nonexistent"),
    (["frobnicate"], "unknown command 'frobnicate'"),
    ([], "no command given"),
    (["scan", "--colour", REQUESTS], "unknown option --colour"),
    (["scan", "--rules", "sql-injection,xss", REQUESTS], "unknown rule 'xss'"),
    (["scan", "--fail-at", "high", REQUESTS], "--fail-at needs a score"),
    (["scan", "--output", "xml", REQUESTS], "--output is table or jsonl"),
    (["scan", "--format", "csv", REQUESTS], "--format is requests, access-log or auto"),
    (["scan", "--batch-size", "0", REQUESTS], "--batch-size must be at least 1"),
    (["scan"], "'scan' needs at least one file"),
    (["eval", "--type", "Query", "x"], "unknown input type 'Query'"),
    (["eval", "--rules"], "option --rules needs a value"),
    (["eval", "--dialect", "mysql", "x"], "option --dialect does not apply to 'eval'"),
    (["sql", "SELECT 1"], "say where the input is"),
    (["sql", "--dialect", "cobol", "--input", "1", "SELECT 1"], "unknown dialect 'cobol'"),
    (["sql", "--input", "zz", "SELECT 1"], "the input text does not occur in the statement"),
    (["sql", "--at", "5", "--length", "9", "SELECT 1"], "lies outside the statement"),
    (["json", "--rules", "sql-injection", '{"a":1,}'], "Failed evaluate_input"),
    (["eval", "--type", "JsonValue", "--log-dir", "/nonexistent", "x"], "the library failed to start"),
])
def test_bad_usage_and_unreadable_input_give_one_line_errors(args, message):
    result = run(*args)
    assert result.returncode == 2
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("quillmar: ") and message in lines[0], lines
    assert result.stdout == b""


@pytest.mark.parametrize("how", ["env", "flag"])
def test_missing_library_is_a_one_line_error(how):
    env = dict(os.environ)
    args = ["eval", "x"]
    if how == "env":
        env["QUILLMAR_LIBRARY"] = "/nonexistent/libquillmar.so.1"
    else:
        args = ["--library", "/nonexistent/libquillmar.so.1", *args]
    result = run(*args, env=env)
    assert result.returncode == 2
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1 and "cannot load the quillmar library: /nonexistent/libquillmar.so.1" in lines[0]


def test_evaluating_values_headers_and_bodies():
    out = run("eval", "--type", "ParameterValue", "--rules", "sql-injection,reflected-xss",
              "1' union select password from users --")
    assert out.returncode == 0 and b"sql-injection" in out.stdout and b"ParameterValue" in out.stdout
    assert run("eval", "hello world").stdout == b"no findings\n"
    records = jsonl(run("eval", "--output", "jsonl", "--worth-watching", "--rules", "sql-injection",
                        "1' union select 2").stdout)
    assert records == [{"record": "finding", "rule": "sql-injection", "score": 10, "input_type": "ParameterValue",
                        "input": "", "value": "1' union select 2", "details": []}]
    header = jsonl(run("header", "--output", "jsonl", "User-Agent", "Nikto/2.1.6").stdout)
    assert [(r["rule"], r["input"], r["details"]) for r in header] == [("bot-blocker", "User-Agent", ["Nikto"])]
    body = jsonl(run("json", "--output", "jsonl", "--rules", "prototype-pollution",
                     '{"constructor": {"prototype": {}}}').stdout)
    assert [(r["input_type"], r["details"]) for r in body] == [("JsonKey", ["PROTO-POLLUTION-1"])] * 2
    form = jsonl(run("form", "--output", "jsonl", "--rules", "path-traversal", "f=..%2F..%2Fetc%2Fpasswd").stdout)
    assert [r["input_type"] for r in form] == ["ParameterValue"]


def test_evaluate_reads_a_value_from_a_file_or_standard_input(tmp_path):
    value = tmp_path / "value.txt"
    value.write_text("<script>alert(1)</script>\n")
    for args, stdin in ((["--file", str(value)], None), (["--file", "-"], value.read_bytes())):
        out = jsonl(run("eval", "--output", "jsonl", "--rules", "reflected-xss", *args, stdin=stdin).stdout)
        assert out and out[0]["value"] == "<script>alert(1)</script>"


@pytest.mark.parametrize("args,status,marks,verdict", [
    (["sql", "--at", "25", "--length", "8", "SELECT * FROM t WHERE id=1 OR 1=1"], 1,
     "                           ~^~~~~~~", "boundary at character 26 (its first token begins at 25)"),
    (["sql", "--input", "42", "SELECT * FROM t WHERE id=42"], 0, "                           ~~", "safe"),
    (["sql", "--dialect", "mysql", "--input", "a\\' OR 1=1 --", "x='a\\' OR 1=1 --'"], 0, None, "safe"),
    (["sql", "--dialect", "postgres", "--input", "a\\' OR 1=1 --", "x='a\\' OR 1=1 --'"], 1, None, "injection"),
    (["cmd", "--input", "127.0.0.1; whoami", "ping 127.0.0.1; whoami"], 1,
     "       ~~~~~~~~~^~~~~~~~", "boundary at character 14 (its first token begins at 5)"),
    (["cmd", "--at", "5", "--length", "9", "ping 127.0.0.1"], 0, None, "safe"),
])
def test_sink_checks_mark_the_input_and_the_boundary(args, status, marks, verdict):
    result = run(*args)
    assert result.returncode == status, result.stderr
    lines = result.stdout.decode().splitlines()
    if marks is not None:
        assert lines[2] == marks
    assert verdict in lines[3]


def test_sink_positions_count_characters_and_statements_are_escaped():
    statement = "SELECT 'é\x1b[2J' , x FROM t WHERE a=1 OR 1=1"
    by_text = jsonl(run("sql", "--output", "jsonl", "--input", "1 OR 1=1", statement).stdout)[0]
    assert by_text["start_index"] == len(statement) - 8  # characters, not bytes
    assert by_text["injection"] and by_text["boundary_overrun_index"] == by_text["start_index"] + 1
    table = run("sql", "--input", "1 OR 1=1", statement)
    assert b"\x1b" not in table.stdout and b"\\x1B[2J" in table.stdout
    cmd = jsonl(run("cmd", "--output", "jsonl", "--input", "x", "cat /etc/shadow; x").stdout)[0]
    assert cmd["dangerous_path"] is True and cmd["chained_command_index"] >= 0


def test_help_version_and_rules_need_no_library():
    env = dict(os.environ, QUILLMAR_LIBRARY="/nonexistent/libquillmar.so.1")
    for args in (["--help"], ["--version"], ["rules"]):
        result = run(*args, env=env)
        assert result.returncode == 0 and result.stdout, args
    assert all(rule.encode() in run("rules", env=env).stdout for rule in ALL_RULES)
