#!/usr/bin/python3
"""Regenerates the regular-expression goldens under tests/text/golden/ with the reference engine.

    scripts/regen-regex-goldens.py [--oracle PATH] [--write-corpus]

Reads patterns.json (every pattern of the rules, grouped by table, with the operations the rules
use it for) and corpus.jsonl (one JSON string per line), asks the reference engine
(/work/shared/tools/regex-oracle by default, JSON-lines request mode) for the result of every
operation on every text, and writes expected.jsonl, which tests/text/regex_golden_test.cpp
compares the library against. With --write-corpus the corpus is first rebuilt (deterministically)
from the fragments below.
"""

import argparse
import json
import os
import random
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
GOLDEN = os.path.join(ROOT, 'tests', 'text', 'golden')
DEFAULT_ORACLE = '/work/shared/tools/regex-oracle'

# The reference engine's version accepts a backslash only before these punctuation characters;
# before any other one the library's dialect reads it as the plain character, so it is dropped.
REFERENCE_ESCAPABLE = set('\\.+*?()|[]{}^$#&-~')

# Texts longer than this are not searched with captures (the captures patterns start with ^ and
# are asked at a few offsets of each text).
CAPTURES_MAX_TEXT = 200
CAPTURES_STARTS_PER_TEXT = 3


def reference_pattern(pattern):
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == '\\' and i + 1 < len(pattern):
            n = pattern[i + 1]
            if n.isascii() and not n.isalnum() and n not in REFERENCE_ESCAPABLE:
                out.append(n)
            else:
                out.append(c + n)
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def capture_starts(text):
    """Offset 0 and the ends of the first ASCII-letter runs: where a keyword would end."""
    data = text.encode('utf-8')
    starts = [0]
    for i in range(1, len(data) + 1):
        if len(starts) >= CAPTURES_STARTS_PER_TEXT:
            break
        prev_letter = chr(data[i - 1]).isalpha() and data[i - 1] < 0x80
        next_letter = i < len(data) and data[i] < 0x80 and chr(data[i]).isalpha()
        if prev_letter and not next_letter:
            starts.append(i)
    return starts


# ---------------------------------------------------------------------------------------- corpus

BASE = [
    # SQL injection
    "1' union select 2", "1 union select 2", "'/**/union/**/select", "'x/**/union all select",
    "'x/**/union select", "x' UNION ALL SELECT null--", "1' or '1'='1", "1 or 1=1", "admin'--", "1=1--",
    "1=1 ; --", "1=1;--", "' having 1=1", "x' having 2 > 1", " HAVING 10~3", "load_file('/etc/passwd')",
    "pg_sleep(5)", "pg_sleep (5)", "pg_sleep\t\t(5)", "select group_concat(x)", "select concat(a)",
    "insert char(65)", "desc  char", "end );", "end\n);", "@var=(select 1)", "@a.b$=( select x", "@é=(select",
    "1 group by 2", "9\tGROUP\nBY", "drop table users;--", "alter x; /* --", "update t;\n--", "modify x -- ;",
    "or 'a'='a'", "|| 1=1", "or (x)<>(y)", "OR\t'1'!=\"1\"", "or xyz=xyz", "( select ~abc (", "(select x(",
    "coalesce(@@version)", "coalesce (@@x", "; sleep(5)", "select benchmark((1", "; if (1", "select  sleep\t(",
    "create function f returns", "select[abc", "insert(xy", "delete [ab", "procedure analyse(",
    "; declare @x", "; open cur-1", "create procedure p(", "create function fn (", "declare  @ x", "declare%#y",
    "exec (@x)", "waitfor delay '0:0:5'", "waitfor delay \"5", "WAITFOR DELAY `` 9", "exec xp_cmdshell 'dir'",
    "exec  xp_cmdshell", "from information_schema.tables", "from/**/information_schema.x",
    "insert into t values (1", "INSERT INTO users VALUES(", "update t set a = 1", "update t set a =1",
    "select 'dbo'", "select x from `dbo`", "select * from t", "select *\tfrom t", "select*from",
    "' and x is null", "\" and abc is not null", "` AND ABC IS NOT NULL", "'||x||'", "' || 'a' || '",
    "#a1b2c3", "#a1b2cz", "#A1B2C3\n", "#ABCDEF", "x#abcdef", "abc123", "a'b", "1--", "'a=b'", "'abc", "a=b;c",
    "2024-01-15", "123e4567-e89b-12d3-a456-426614174000", "{123e4567-e89b-12d3-a456-426614174000}",
    "x or y", "1 or y", "'1' and 2", "\"x\"  OR  y", "`a`\tand\tb", "a select b", "Select", "ab#cd", "x@y", "1;",
    "9;drop", "..", "))", ")))", "a))b", "x\x1cunion\x1dselect", "\x1c\x1d\x1e\x1f", "a\x1fb\x1f\x1fc",
    "/* c */", "/*/*", "a/*x*/b", "a/*x/*y*/z*/b", "a/*x*/b*/c", "' OR 1=1 #", "\" or \"\"=\"", "' sleep(3)",
    "SLEEP(1)", "pg_sleep", "current_user", "column_name", "UTL_HTTP.request", "utl_inaddr", "case when 1 then 2",
    "like '%a'", "outfile '/tmp/x'", "insert  into\tx values(", "INSERT INTO a VALUES  (", "select \"dbo\"",
    "select`dbo`", "'||a||'", "\"  ||x||  `", "net start", "NET\tSHARE", "reg save", "REG  DELETE", "selection", "unselect", "select_", "_select", "select1", "1select",
    "between", "strcmp(a,b)", "collate x", "merge into", "limit 1", "syslogins", "session_user", "delay",
    "1+1", "a@b", "\"@\"", "5;6", "x..y",
    # command injection
    "ls", "a|b", "a|ls", "bash -c x", "bash x", "/etc", "/etcetera", "; cat /etc/passwd", "cat /etc/x",
    "net user", "abcde", "powershell -e abc", "powershell.exe /c x", "POWERSHELL /F", "sh -i >", "bash -c > x",
    "zsh  -l\t>", "cmd /c dir", "cmd.exe /k x", "CMD   /C", "cat\t/etc/shadow", "cat x y /etc/", "cat\n/etc/passwd",
    "cat a\nb /etc/", "cat /etc", "concat /etc/", "sc query x", "x sc.exe start", "sc \\\\host query",
    "sc config x", "sc stopped", "sc query", "-sc qc", "net   localgroup", "net view", "reg query HKLM",
    "reg add x", "psexec", "PsKill", "pslist", "& whoami", "| id", "; rm -rf /", "`ls`", "$(whoami)",
    "${IFS}cat", "; /usr/bin/env bash", "; //usr//bin//env  sh", "; /bin/sh", "|touch x", "|touch;",
    "&touch", "| touchy", ";touch\u00e9", "; catalog", "; cat", "; echo hi", "&& wget http://x",
    "; curl x|sh", "; ping -c 1 x", "; sleep 5", "|nc -e", "; zsh", "; dash", "x|fish", "; ksh", "a;b",
    "ls -la", "/tmp/x", "\\windows\\system32", "/usr/local", "/program files", "x;dir", ";del x", ";deltree",
    "|whoami", "`hostname`", "$(ipconfig)", "${netstat}", "; wmic", "& taskkill", "| certutil -f",
    "; PowerShell_ISE", "; scp a b", "; sftp", "; tftp", "| which ls", "; uname -a", "; mkdir x", "; timeout 5",
    "; system", "; shutdown", "; fetch", "; chmod 777", "; kill -9", "; grep x", "; mv a b", "; cp a b", "; ln -s",
    "; bashful", "; shx", "cat /etc/passwd", "bash", "sh x", " powershell x", "\tbash\t-x", "xbash -c",
    "echo $PATH", "a && b", "a || b", "a & b", "a > b", "a < b", "a >> b",
    # dangerous paths
    "cat /etc/pa''sswd", "cat /etc//passwd", "cat /etc/./passwd", "cat /etc/./././passwd", "a//b///c", "/./",
    "/.//./", "'\"\\", "c:\\\\x", "cat /etc/pa\\sswd", "cat /etc/pa${X}sswd", "cat /ETC/PASSWD",
    "cat /etc/group", "echo ${PATH:0:1}", "/.../", "/.x/", "//./.", "a/./b/./c", "\\'\\\"",
    # path traversal
    "../../etc/passwd", "..\\..\\windows", "file:///etc/passwd", " file : /x", "res://x", "mailto:%41",
    "chrome:u", "telnet:x", "nntp:&", "news:#", "wyciwyg:/", "xfile:/", "/home/x/", " /usr/", "/%appdata%/",
    "/%ab%/", "/%a_-%/", "/sbin/", "/bin/", "/root/", "/boot/", "/kern/", "\\AppData\\Local\\Microsoft",
    "/appdata/roaming/microsoft", "/AppData/LocalLow/Microsoft", "/$MFT", "\\$mft", "\\windows\\",
    "/System32/", "/progra~1/", "/progra~\u0663/", "/program files (x86)/", "/Program Files  (x86)\\",
    "/program files\u00a0(x86)/", "\\\\server\\c$\\", "\\\\fe80::1:2:3:4\\share$\\", "\\\\ab\\x$\\", "//?/",
    "\\\\.\\", "/web.config", "/webXconfig", "/app.config", "\\inetpub", "/localstart.asp", "/boot.ini",
    "/access_log", "/error.log", "/error_log", "/access.log", "/WEB-INF/web.xml", "\\WEB-INF\\", "/web-inf/",
    "/etc/passwd", "/etc//shadow", "/etc/ssh/", "/etc/resolv.conf", "/etc/rcx", "/etc/hosts", "/etc/init",
    "/etc/inetd.conf", "/etc/profile", "/etc/securetty", "/etc/services", "/etc/shells", "/etc/xinetd.conf",
    "C:/Windows/System32/drivers/etc/hosts", "a/b/../c", "../../x", "a//b/./c/", "x/y/..", "abc../def",
    "report.txt::$DATA", "..\\..\\Users\\u1\\NTUSER.DAT", "hello world",
    # cross-site scripting
    "onload=x", "ONLOAD =x", " =x", "\x00\x00=", "\t\n=", "= ", "x=", "{{}}.\"x//", "{ } . \"abc\"//",
    "{}.\"a\nb//", "{}.\"//", ": url(", " :  URL(", ":a-b url(", ": x y url(", ":\u00e9 url(", ":url", " 'x",
    "\"", "'", "{x", "/* c */ {a", "  {.", "/**/{\n", "/*x*//*y*/{z", "\n{\n", ":text/html", " : image/svg+xml",
    ":application/x-www-form", ":multi-part/form", ":TEXT/XML", ": text/plain", "\u00a0text/vtt", ".alert(1)",
    " . alert (1)", ".ab(", ".abc`", ".al(", ".\u00e9t\u00e9(", ".a\u0301bc(", ".___(", "[", " [ 'x'", "]",
    "  ]", "\u3000]", "'al'+'ert'", "\"a\" + \"b\"", "'a' /* x */ + /* y */ 'b'", "'a'/**/+'b'",
    "'a' /* x + 'b'", "hello world", "please open the door", "hello\u00a0world", "a1 b", "\\u0061lert",
    "\\x72", "ale\\x72t(1)", "\\\\x61", "&lt;script&gt;", "&#60;", "&&#65;", "& #65;", "&amp;lt;",
    "window.alert(1)", "window . alert (1)", "window['alert']", "self['al'+'ert']", "top[/alert/.source]",
    "frames[ 'a' /* c */ ]", "javascript:alert(1)", "<script>alert(1)</script>", "<img src=x onerror=alert(1)>",
    "background-image: url(http://x)", ":image/svg", " :\tAPPLICATION/JAVASCRIPT", ":text/x-x509-user-cert",
    "{}.\"x\"//", "{\n}\n.\n\"\n//", "{}.\"\u00e9//", "@import 'x.css'", "x => {y}", "data:text/html,x",
    # server-side javascript
    "require('child_process')", "require ( \"fs\" )", "require(`http2`)", "xrequire('fs')",
    "\u00e9require('fs')", "_require('fs')", "-require('os')", "require('fsx')", "module.exports",
    "require['cache']", "module [ 'children']", "require:['exports']", "process.env", "process['argv']",
    "process . exit()", "process.kill(1)", "xprocess.env", "\u00e9process.env", "$process.env", "process.\nenv",
    "process[\"_kill\"](", "while(1)", "for (", ";if(", "function (", "switch(x)", "with (o)", "f(1)", "(a)",
    "eval(x)", "Function (", "evaluate(x)", ".prototype.x = 1", "['prototype']=", "[ \"prototype\"] =",
    ".prototype\n=", "= .constructor", "=['prototype", "=\n.constructor", "Object.keys(x)", "Object\n.assign",
    "\u00d6Object.keys", "_Object.keys", "Object .is", "Object.isFrozen", ".exec(", "['spawn'](",
    ".execSync `", "[\"execFile\"](", ":['exec'](", ".spawnSync (", ".readFileSync(", "['writeFile'](",
    ".resolve(", "__dirname", "__filename", "__dirnam", "(!![]+[])[!+[]+!+[]+!+[]]", "abcdef", "a-b-c",
    # NoSQL
    "a|b'cde", "a|b'cd", "sleep(5000)", "sleep(abc)", "sleep(x)", "sleep( 0x10 + 5 )", "sleep(Infinity)",
    "sleep(Number.MAX_SAFE_INTEGER)", "sleep(NumberXMAX_SAFE_INTEGER)", "sleep(1\n)", "sleep(\u00a01)",
    "sleep(1)*2)", "sleep(0b101)", "sleep(\u0661\u0662)", "sleep(1 2 3)", "sleep(1+-2)", "sleep()",
    "sleep(0xZZ)", "SLEEP(1)", "sleep (1 * 2 / 3 - 4)", "sleep(1++2)",
    # unsafe upload
    "shell.php", "SHELL.PHP", "a.js", "shell.php.jpg", "web.xml", "a.php.rar", "ab", "x.php\x00.jpg",
    "x.php\x00", "x.php\n", "x.php\r", "x.PhP5", "x.\u017fh", "x.\u212ash", "x.$data", "x.$DATA", "x.asp ",
    "x.exe.", ".htaccess", "x.templates_c", "a.JSP", "x.b\u0131n", "x.BIN", "x.\u0130nf", "Web.XML",
    "php.rarx", "x.svg\x00\x00",
]

KEYWORDS = [
    "select", "union", "from", "or", "and", "sleep", "cat", "etc", "passwd", "ls", "require", "process", "Object",
    "prototype", "constructor", "exec", "alert", "url", "php", "having", "group", "by", "insert", "into", "values",
    "update", "set", "drop", "waitfor", "delay", "dbo", "null", "is", "not", "net", "user", "reg", "query", "sc",
    "ps", "kill", "touch", "bash", "sh", "cmd", "powershell", "windows", "system32", "WEB-INF", "data", "text",
    "image", "svg", "window", "document", "eval", "Function", "while", "if", "function", "module", "exports",
    "spawn", "readFile", "__dirname", "Infinity", "0x1f", "0b1", "123", "abc", "WEB", "INF", "home", "tmp",
    "AppData", "Local", "Microsoft", "boot.ini", "file", "mailto", "shell", "js", "jsp", "rar", "xml", "concat",
    "char", "benchmark", "declare", "@@version", "xp_cmdshell", "information_schema", "create", "returns",
]
PUNCTUATION = list("'\"`;|&$(){}[]<>=!~@#%+-*/\\.,:?_019") + ["\n", "\r", "\t", " ", "  ", "..", "//", "/*", "*/",
                                                            "--", "||", "${", "$(", "))", "\\\\", "::"]
UNICODE = [
    "\u00e9", "\u00df", "\u0663", "\u2460", "\u2163", "\u203f", "\u200d", "\u0301", "\u4e2d", "\u0627", "\u00a0",
    "\u2003", "\u3000", "\u0085", "\u2028", "\u1680", "\u212a", "\u017f", "\u0131", "\u0130", "\u03c3", "\u03c2",
    "\u03a3", "\u00b5", "\u1e9e", "\u212b", "\ufeff", "\u200b", "\x00", "\x1c", "\x1f", "\U0001f642", "\u0966",
    "\uff11", "\u00bd", "\u2070", "\u02b0", "\u0345", "\u1f80",
]

SPACES = ["\u00a0", "\u2003", "\u3000", "\u0085", "\u1680", "\u2028", "\u202f", "\t", "\n", "\r\n", "\x0b", "\x0c",
          "\u200b", "\ufeff"]
NEIGHBOURS = ["\u00e9", "\u00df", "\u0663", "\u2460", "\u2163", "\u203f", "\u200d", "\u0301", "\u4e2d", "\u00bd",
              "-", "_", "1", "\U0001f642"]
CASE_SWAPS = {"k": "\u212a", "K": "\u212a", "s": "\u017f", "S": "\u017f", "i": "\u0131", "I": "\u0130",
              "a": "\u212b", "A": "\u212b"}


def variants(rng, text):
    out = []
    if " " in text:
        out.append(text.replace(" ", rng.choice(SPACES)))
    out.append(rng.choice(NEIGHBOURS) + text)
    out.append(text + rng.choice(NEIGHBOURS))
    if any(c in CASE_SWAPS for c in text):
        out.append("".join(CASE_SWAPS[c] if c in CASE_SWAPS and rng.random() < 0.5 else c for c in text))
    out.append("".join(c.upper() if rng.random() < 0.5 else c.lower() for c in text))
    if len(text) > 2:
        cut = rng.randrange(1, len(text))
        out.append(text[:cut] + rng.choice(["\n", "\r", "\n\n", "\u2028"]) + text[cut:])
    out.append(text + "\n")
    return out


def soup(rng):
    parts = []
    for _ in range(rng.randint(1, 12)):
        pool = rng.choices([KEYWORDS, PUNCTUATION, UNICODE], weights=[5, 4, 2])[0]
        parts.append(rng.choice(pool))
    joiner = rng.choice(["", "", " ", rng.choice(SPACES)])
    return joiner.join(parts)


def build_corpus():
    rng = random.Random(20240615)
    texts = ["", " ", "a", "\n", "\u00e9", "x" * 300, "select " + "a" * 140 + " 'dbo'",
             "select " + "a" * 120 + " 'dbo'", "'" + "||" + "x" * 130 + "||'", "'||" + "x" * 120 + "||'",
             "(!![]+[])[!+[]+!+[]+!+[]]" * 60, "cat " + "x " * 100 + "/etc/"]
    texts += BASE
    for text in BASE:
        texts += rng.sample(variants(rng, text), 3)
    for _ in range(500):
        texts.append(soup(rng))
    seen, unique = set(), []
    for text in texts:
        if text not in seen:
            seen.add(text)
            unique.append(text)
    return unique


def fnv1a64(data):
    """The 64-bit FNV-1a hash of the corpus file, as hex: lets the test notice a corpus edited without
    regenerating the goldens."""
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def json_line(value):
    # Line and paragraph separators stay escaped so that every tool splits the file at \n only.
    text = json.dumps(value, ensure_ascii=False)
    for c in ("\u0085", "\u2028", "\u2029"):
        text = text.replace(c, "\\u%04x" % ord(c))
    return text


# ---------------------------------------------------------------------------------------- goldens

def run_oracle(oracle, requests):
    payload = "".join(json.dumps(r) + "\n" for r in requests)
    done = subprocess.run([oracle], input=payload.encode("utf-8"), capture_output=True, check=True)
    replies = [json.loads(line) for line in done.stdout.decode("utf-8").split("\n") if line]
    if len(replies) != len(requests):
        sys.exit("oracle gave %d replies for %d requests" % (len(replies), len(requests)))
    for request, reply in zip(requests, replies):
        if not reply.get("ok"):
            sys.exit("oracle failed on %r: %s" % (request, reply.get("error")))
    return [reply["result"] for reply in replies]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--oracle", default=DEFAULT_ORACLE)
    parser.add_argument("--write-corpus", action="store_true")
    args = parser.parse_args()

    corpus_path = os.path.join(GOLDEN, "corpus.jsonl")
    if args.write_corpus:
        with open(corpus_path, "w", encoding="utf-8", newline="\n") as f:
            for text in build_corpus():
                f.write(json_line(text) + "\n")
    with open(corpus_path, "rb") as f:
        corpus_bytes = f.read()
    corpus = [json.loads(line) for line in corpus_bytes.decode("utf-8").split("\n") if line]
    with open(os.path.join(GOLDEN, "patterns.json"), encoding="utf-8") as f:
        tables = json.load(f)["tables"]

    jobs = {}  # (pattern, op, replacement) -> None, in first-seen order
    for table in tables:
        for entry in table["entries"]:
            for op in entry["ops"]:
                jobs[(entry["pattern"], op, entry["replacement"] if op == "replace_all" else None)] = None

    # The captures patterns are all asked at the same offsets of the same texts.
    capture_points = [(index, start) for index, text in enumerate(corpus)
                      if len(text.encode("utf-8")) <= CAPTURES_MAX_TEXT for start in capture_starts(text)]

    requests, layout = [], []
    for pattern, op, replacement in jobs:
        asked = reference_pattern(pattern)
        first = len(requests)
        if op == "captures_at_start":
            for index, start in capture_points:
                requests.append({"op": op, "pattern": asked, "text": corpus[index], "start": start})
        else:
            for text in corpus:
                request = {"op": op, "pattern": asked, "text": text}
                if op == "replace_all":
                    request["replacement"] = replacement
                requests.append(request)
        layout.append((pattern, op, replacement, first, len(requests) - first))

    results = run_oracle(args.oracle, requests)

    lines = [json_line({"corpus_texts": len(corpus), "corpus_fnv1a64": fnv1a64(corpus_bytes),
                        "reference": "regex-oracle: Rust regex crate 1.7.1, default options",
                        "capture_points": [list(point) for point in capture_points]})]
    for pattern, op, replacement, first, count in layout:
        got = results[first:first + count]
        line = {"pattern": pattern, "op": op}
        if op == "is_match":
            line["results"] = "".join("1" if r else "0" for r in got)
        elif op == "find_iter":
            line["results"] = got
        elif op == "replace_all":
            line["replacement"] = replacement
            line["results"] = [None if r == text else r for text, r in zip(corpus, got)]
        else:  # only the points with a match, as [index into capture_points, groups]
            line["results"] = [[k, r] for k, r in enumerate(got) if r is not None]
        lines.append(json_line(line))
    with open(os.path.join(GOLDEN, "expected.jsonl"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%d texts, %d pattern operations, %d oracle requests" % (len(corpus), len(layout), len(requests)))


if __name__ == "__main__":
    main()
