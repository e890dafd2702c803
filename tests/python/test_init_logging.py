"""Initialization and the log file, end to end.

Initialization happens once per process, so every scenario runs in a fresh /usr/bin/python3 that loads
the library through ctypes as a host does, and the test then reads the log file back.
"""
import datetime
import os

import pytest

from fresh_process import *  # noqa: F401,F403


def test_environment_beats_options_and_the_file_is_named_and_formatted(dirs):
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    out = run("""
        os.umask(0)
        out["init"] = status_and_error(lib.init_with_options(True, B("options"), b"error"))
        lib.evaluate_input(b"abc", 9, 8, False, ctypes.byref(ctypes.c_uint64()),
                           ctypes.byref(ctypes.POINTER(quillmar.CEvalResult)()))
    """, env={"QUILLMAR_TORVANE_LOG_LEVEL": "debug", "QUILLMAR_TORVANE_LOG_DIR": dirs("env")},
        options=dirs("options"))
    after = datetime.datetime.now(datetime.timezone.utc)
    assert out["init"] == [0, None]
    assert log_files(dirs("options")) == []

    [name] = log_files(dirs("env"))
    stamp, pid = NAME.fullmatch(name).groups()
    assert int(pid) == out["pid"]
    named = datetime.datetime.strptime(stamp, "%Y_%m_%d_%H%M%S").replace(tzinfo=datetime.timezone.utc)
    assert before <= named <= after
    assert os.stat(os.path.join(dirs("env"), name)).st_mode & 0o7777 == 0o600

    [[time, level, target, line, message]] = records(dirs("env"))  # DEBUG lets no TRACE line through
    logged = datetime.datetime.strptime(time, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc)
    assert before <= logged <= after
    assert (level, target, message) == (
        "INFO", INIT_TARGET,
        f"torvane {VERSION_TEXT} successfully initialized from environment variables. Log level: DEBUG.")
    assert int(line) > 0


@pytest.mark.parametrize("env", [
    {"QUILLMAR_TORVANE_LOG_LEVEL": "off", "QUILLMAR_TORVANE_LOG_DIR": "ENV"},
    {"QUILLMAR_TORVANE_LOG_LEVEL": "verbose", "QUILLMAR_TORVANE_LOG_DIR": "ENV"},
    {"QUILLMAR_TORVANE_LOG_LEVEL": "", "QUILLMAR_TORVANE_LOG_DIR": "ENV"},
    {"QUILLMAR_TORVANE_LOG_LEVEL": "debug"},
    {"QUILLMAR_TORVANE_LOG_DIR": "ENV"},
    {"QUILLMAR_TORVANE_LOG_LEVEL": b"debug\xff", "QUILLMAR_TORVANE_LOG_DIR": "ENV"},
    {"QUILLMAR_TORVANE_LOG_LEVEL": "debug", "QUILLMAR_TORVANE_LOG_DIR": b"ENV\xff"},
], ids=["off", "unknown-name", "empty-level", "no-directory", "no-level", "level-not-utf8", "directory-not-utf8"])
def test_unusable_environment_leaves_the_choice_to_the_options(dirs, env):
    env = {k: (v.replace(b"ENV", os.fsencode(dirs("env"))) if isinstance(v, bytes) else v.replace("ENV", dirs("env")))
           for k, v in env.items()}
    if isinstance(env.get("QUILLMAR_TORVANE_LOG_DIR"), bytes):
        os.mkdir(env["QUILLMAR_TORVANE_LOG_DIR"])  # it exists, but its name is not UTF-8
    out = run('out["init"] = status_and_error(lib.init_with_options(True, B("options"), b"info"))',
              env=env, options=dirs("options"))
    assert out["init"] == [0, None]
    assert log_files(dirs("env")) == []
    assert messages(dirs("options")) == [
        ("INFO", INIT_TARGET, f"torvane {VERSION_TEXT} successfully initialized from options. Log level: INFO.")]


def test_usable_environment_with_a_bad_directory_fails_whatever_the_options(dirs, tmp_path):
    missing = str(tmp_path / "missing")
    out = run("""
        out["first"] = status_and_error(lib.init_with_options(True, B("options"), b"info"))
        out["again"] = status_and_error(lib.init())
    """, env={"QUILLMAR_TORVANE_LOG_LEVEL": "info", "QUILLMAR_TORVANE_LOG_DIR": missing}, options=dirs("options"))
    failure = [-1, f"Failed agent_init: log path is not a directory: {missing}"]
    assert out == {"pid": out["pid"], "first": failure, "again": failure}
    assert log_files(dirs("options")) == []


def test_disabled_logger_writes_nothing_until_enabled(dirs):
    out = run("""
        out["init"] = status_and_error(lib.init_with_options(False, B("dir"), b"info"))
        fail_evaluate()
        out["lines_while_disabled"] = open(os.path.join(P["dir"], os.listdir(P["dir"])[0])).read()
        out["enable"] = status_and_error(lib.change_log_settings(True, b"trace"))
        q.evaluate("abc", 9, 8)
        out["again"] = status_and_error(lib.init())
    """, dir=dirs("dir"))
    assert (out["init"], out["enable"], out["again"]) == ([0, None], [0, None], [0, None])
    assert out["lines_while_disabled"] == ""
    assert messages(dirs("dir")) == [
        ("INFO", LOGGING_TARGET, "torvane enabling logging. log level set to: TRACE"),
        ("TRACE", INPUT_TARGET, "sql-injection - evaluated 'ParameterValue'. score: 0. prefer_worth_watching: false. "
                                "input: abc"),
        ("TRACE", LOGGING_TARGET, "acquired mut access to logging configuration"),
        ("TRACE", INIT_TARGET, "agent init was called successfully"),
    ]


def test_change_log_settings_transitions(dirs):
    out = run("""
        statuses = [lib.init_with_options(True, B("dir"), b"warn"),
                    lib.change_log_settings(True, b"info"),   # written: INFO passes the new filter
                    lib.change_log_settings(True, b"warn"),   # not written: the new filter is WARN
                    lib.change_log_settings(True, b"info"),
                    lib.change_log_settings(False, b"trace"), # written before the filter is emptied
                    lib.change_log_settings(False, b"info")]  # nothing changes
        fail_evaluate()                                       # nothing is written while disabled
        statuses.append(lib.change_log_settings(True, None))  # WARN: the enabling line is filtered out
        fail_evaluate()
        statuses.append(lib.change_log_settings(True, b"Error"))
        lib.evaluate_input(b"x", 9, 8, False, None, None)
        out["statuses"] = statuses
    """, dir=dirs("dir"))
    assert out["statuses"] == [0] * 8
    assert without_traces(messages(dirs("dir"))) == [
        ("INFO", LOGGING_TARGET, "torvane changed log level to: INFO."),
        ("INFO", LOGGING_TARGET, "torvane changed log level to: INFO."),
        ("INFO", LOGGING_TARGET, "torvane disabling logging."),
        *guard_lines("assertion failed: !input.is_null()", ("evaluate_input", "quillmar_c::input_tracing::input")),
        *guard_lines("assertion failed: !out_count.is_null()", ("evaluate_input", "quillmar_c::input_tracing::input")),
    ]


def test_repeated_initialization_changes_nothing(dirs):
    out = run("""
        statuses = [lib.init_with_options(True, B("first"), b"info"),
                    lib.init_with_options(True, B("second"), b"trace"),
                    lib.init_with_options(False, B("second"), b"error"),
                    lib.init()]
        os.environ["QUILLMAR_TORVANE_LOG_LEVEL"] = "trace"
        os.environ["QUILLMAR_TORVANE_LOG_DIR"] = P["second"]
        statuses.append(lib.init_with_options(True, B("second"), b"trace"))
        q.evaluate("abc", 9, 8)  # a TRACE line would show a changed level
        out["statuses"] = statuses
    """, first=dirs("first"), second=dirs("second"))
    assert out["statuses"] == [0] * 5
    assert log_files(dirs("second")) == []
    assert messages(dirs("first")) == [
        ("INFO", INIT_TARGET, f"torvane {VERSION_TEXT} successfully initialized from options. Log level: INFO.")]


def test_init_without_options_installs_no_logger_for_good(dirs):
    out = run("""
        out["statuses"] = [lib.init(),
                           lib.init_with_options(True, B("dir"), b"trace"),
                           lib.change_log_settings(True, b"trace"),
                           lib.change_log_settings(False, b"trace"),
                           lib.change_log_settings(True, b"debug")]
        fail_evaluate()
    """, dir=dirs("dir"))
    assert out["statuses"] == [0] * 5
    assert log_files(dirs("dir")) == []


@pytest.mark.parametrize("kind", ["missing", "file", "empty"])
def test_bad_directory_fails_and_a_later_call_succeeds(dirs, tmp_path, kind):
    bad = {"missing": str(tmp_path / "missing"), "file": str(tmp_path / "plain"), "empty": ""}[kind]
    (tmp_path / "plain").write_text("x")
    out = run("""
        out["bad"] = status_and_error(lib.init_with_options(True, B("bad"), b"info"))
        out["change"] = status_and_error(lib.change_log_settings(True, b"info"))
        out["good"] = status_and_error(lib.init_with_options(True, B("good"), b"info"))
    """, bad=bad, good=dirs("good"))
    assert out["bad"] == [-1, f"Failed agent_init: log path is not a directory: {bad}"]
    assert out["change"] == [-1, "Failed agent re_init: re-init was called before logging was initialized"]
    assert out["good"] == [0, None]
    assert (tmp_path / "plain").read_text() == "x"
    assert messages(dirs("good")) == [
        ("INFO", INIT_TARGET, f"torvane {VERSION_TEXT} successfully initialized from options. Log level: INFO.")]


def test_change_log_settings_before_initialization(dirs):
    out = run("""
        out["change"] = status_and_error(lib.change_log_settings(True, b"debug"))
        out["init"] = status_and_error(lib.init_with_options(True, B("dir"), b"info"))
    """, dir=dirs("dir"))
    assert out["change"] == [-1, "Failed agent re_init: re-init was called before logging was initialized"]
    assert out["init"] == [0, None]
    assert [m for _, _, m in messages(dirs("dir"))] == [
        f"torvane {VERSION_TEXT} successfully initialized from options. Log level: INFO."]


def test_bad_log_dir_arguments(dirs):
    out = run("""
        out["null"] = status_and_error(lib.init_with_options(True, None, b"info"))
        out["not_utf8"] = status_and_error(lib.init_with_options(True, b"/tmp\\xff", b"info"))
        out["init"] = status_and_error(lib.init_with_options(True, B("dir"), b"error"))
        out["null_after"] = status_and_error(lib.init_with_options(True, None, b"info"))
    """, dir=dirs("dir"))
    assert out["null"] == [-1, "assertion failed: !log_dir.is_null()"]
    assert out["not_utf8"] == [-1, "Failed to convert log_dir: invalid utf-8 sequence of 1 bytes from index 4"]
    assert out["init"] == [0, None]
    assert out["null_after"] == [-1, "assertion failed: !log_dir.is_null()"]
    # The configuration exports log the guard's lines but no "Unexpected error" line.
    assert without_traces(messages(dirs("dir"))) == guard_lines("assertion failed: !log_dir.is_null()")


@pytest.mark.parametrize("text, level", [
    (None, "WARN"), ("\udcff\udcfe", "WARN"), ("off", "WARN"), ("warning", "WARN"), ("", "WARN"),
    ("TrAcE", "TRACE"), ("debug", "DEBUG"), ("Info", "INFO"), ("ERROR", "ERROR"),
], ids=["null", "not-utf8", "off", "unknown", "empty", "trace", "debug", "info", "error"])
def test_level_text_of_init_with_options(dirs, text, level):
    out = run("""
        out["init"] = status_and_error(lib.init_with_options(True, B("dir"), B("level")))
        q.evaluate("abc", 9, 8)                     # TRACE
        fail_evaluate()                               # ERROR
        buffer = ctypes.create_string_buffer(4096)
        lib.last_error_message(buffer, 4096, buffer, 4096)  # WARN: duplicate buffer
    """, dir=dirs("dir"), level=text)
    assert out["init"] == [0, None]
    levels = [l for l, _, _ in messages(dirs("dir"))]
    init_line = f"torvane {VERSION_TEXT} successfully initialized from options. Log level: {level}."
    assert (init_line in [m for _, _, m in messages(dirs("dir"))]) == (level in ("INFO", "DEBUG", "TRACE"))
    assert ("TRACE" in levels) == (level == "TRACE")
    assert ("WARN" in levels) == (level != "ERROR")
    assert "ERROR" in levels


@pytest.mark.parametrize("text, written", [
    (None, None), ("\udcff", None), ("off", None), ("DeBuG", "DEBUG"), ("trace", "TRACE"),
], ids=["null", "not-utf8", "off", "debug", "trace"])
def test_level_text_of_change_log_settings(dirs, text, written):
    out = run("""
        lib.init_with_options(True, B("dir"), b"info")
        out["change"] = status_and_error(lib.change_log_settings(True, B("level")))
        q.evaluate("abc", 9, 8)
    """, dir=dirs("dir"), level=text)
    assert out["change"] == [0, None]
    found = [m for _, _, m in messages(dirs("dir"))][1:]
    assert found[:1] == ([f"torvane changed log level to: {written}."] if written else [])
    assert any(m.startswith("sql-injection - evaluated") for m in found) == (written == "TRACE")


def test_failed_evaluation_logs_the_guard_lines(dirs):
    run("""
        lib.init_with_options(True, B("dir"), b"error")
        fail_evaluate()
    """, dir=dirs("dir"))
    found = messages(dirs("dir"))
    assert without_traces(found) == guard_lines("assertion failed: !input.is_null()",
                                                 ("evaluate_input", "quillmar_c::input_tracing::input"))
    trace = found[0][2]
    assert trace.startswith("Setting LAST_TRACE: ") and "evaluate_input" in trace


@pytest.mark.parametrize("occupant", ["symlink", "file"])
def test_existing_file_or_symlink_at_the_name_is_neither_followed_nor_reused(dirs, tmp_path, occupant):
    victim = tmp_path / "victim"
    victim.write_text("keep")
    out = run("""
        import datetime
        now = datetime.datetime.now(datetime.timezone.utc)
        for delta in range(-1, 6):  # every name the library could choose in the next seconds
            stamp = (now + datetime.timedelta(seconds=delta)).strftime("%Y_%m_%d_%H%M%S")
            path = os.path.join(P["dir"], f"libquillmar_{stamp}_{os.getpid()}.log")
            if P["occupant"] == "symlink":
                os.symlink(P["victim"], path)
            else:
                with open(path, "w") as f:
                    f.write("old")
        out["init"] = status_and_error(lib.init_with_options(True, B("dir"), b"info"))
    """, dir=dirs("dir"), victim=str(victim), occupant=occupant)
    assert out["init"][0] == -1
    assert re.fullmatch(r"Failed agent_init: cannot create log file .*/libquillmar_\d{4}_\d\d_\d\d_\d{6}_\d+\.log: "
                        r"File exists", out["init"][1])
    assert victim.read_text() == "keep"
    for name in log_files(dirs("dir")):
        path = os.path.join(dirs("dir"), name)
        assert os.path.islink(path) if occupant == "symlink" else open(path).read() == "old"


@pytest.mark.parametrize("specification, enable, expected", [
    ("trace", True, ["INFO", "TRACE", "TRACE", "ERROR"]),   # beats the options' ERROR
    ("", True, []),
    ("OFF", True, []),
    ("debug", False, ["ERROR"]),                            # beats disabled logging
])
def test_specification_variable_replaces_the_librarys_choice(dirs, specification, enable, expected):
    out = run("""
        out["init"] = status_and_error(lib.init_with_options(P["enable"], B("dir"), b"error"))
        q.evaluate("abc", 9, 8)
        fail_evaluate()
    """, env={"QUILLMAR_LOG": specification}, dir=dirs("dir"), enable=enable)
    assert out["init"] == [0, None]
    levels = [l for l, _, _ in messages(dirs("dir"))]
    assert sorted(set(levels)) == sorted(set(expected))


def test_specification_variable_that_names_no_level_fails_initialization(dirs):
    out = run('out["init"] = status_and_error(lib.init_with_options(True, B("dir"), b"info"))',
              env={"QUILLMAR_LOG": "verbose"}, dir=dirs("dir"))
    assert out["init"] == [-1, 'Failed agent_init: QUILLMAR_LOG holds no level specification '
                               '(a level name, "off" or empty)']
    assert log_files(dirs("dir")) == []


def test_concurrent_initializations_install_one_logger(dirs):
    names = [dirs(f"d{i}") for i in range(8)]
    out = run("""
        barrier = threading.Barrier(len(P["dirs"]))
        statuses = [None] * len(P["dirs"])
        def start(i):
            barrier.wait()
            statuses[i] = lib.init_with_options(True, os.fsencode(P["dirs"][i]), b"info")
        threads = [threading.Thread(target=start, args=(i,)) for i in range(len(P["dirs"]))]
        for t in threads: t.start()
        for t in threads: t.join()
        out["statuses"] = statuses
    """, dirs=names)
    assert out["statuses"] == [0] * 8
    used = [d for d in names if log_files(d)]
    assert len(used) == 1
    assert len(messages(used[0])) == 1


def test_lines_from_many_threads_stay_whole(dirs):
    run("""
        lib.init_with_options(True, B("dir"), b"trace")
        def work():
            for _ in range(100):
                fail_evaluate()
                q.evaluate("abc", 9, 8)
        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads: t.start()
        for t in threads: t.join()
    """, dir=dirs("dir"))
    found = without_traces(messages(dirs("dir")))[2:]  # after the init lines
    assert len(found) == 400 * 5
    expected = guard_lines("assertion failed: !input.is_null()", ("evaluate_input", "quillmar_c::input_tracing::input"))
    evaluated = ("TRACE", INPUT_TARGET,
                 "sql-injection - evaluated 'ParameterValue'. score: 0. prefer_worth_watching: false. input: abc")
    for line in expected + [evaluated]:
        assert found.count(line) == 400, line


def test_request_values_are_cut_masked_and_escaped(dirs):
    run("""
        lib.init_with_options(True, B("dir"), b"trace")
        q.evaluate("é" * 300, 9, 8)
        q.evaluate("session-secret", 2, 8)
        q.evaluate("x\\n2025-01-01 00:00:00.000 ERROR [quillmar_c::panic_error:1] forged", 9, 8)
    """, dir=dirs("dir"))
    inputs = [m.split(" input: ", 1)[1] for _, t, m in messages(dirs("dir")) if t == INPUT_TARGET]
    assert inputs == ["é" * 128, "<redacted: 14 bytes>",
                      "x\\n2025-01-01 00:00:00.000 ERROR [quillmar_c::panic_error:1] forged"]


def test_no_request_value_splits_a_line_for_a_reader_that_honours_unicode_breaks(dirs):
    forged = ["x\u0085F", "x\u2028F", "x\u2029F", "x\x1cF", "x\rF", "x\u202eF"]
    run("""
        lib.init_with_options(True, B("dir"), b"trace")
        for value in P["values"]:
            q.evaluate(value, 9, 8)
    """, dir=dirs("dir"), values=forged)
    [name] = log_files(dirs("dir"))
    with open(os.path.join(dirs("dir"), name), encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert all(LINE.fullmatch(line) for line in lines), lines
    inputs = [line.split(" input: ", 1)[1] for line in lines if f"[{INPUT_TARGET}:" in line]
    assert inputs == ["x\\u{0085}F", "x\\u{2028}F", "x\\u{2029}F", "x\\x1cF", "x\\rF", "x\\u{202e}F"]


@forks_among_threads
def test_fork_while_another_thread_logs_leaves_the_child_able_to_log(dirs):
    out = run("""
        import time
        lib.init_with_options(True, B("dir"), b"trace")
        stop = False
        def spam():  # mostly inside the log file's lock: each failure writes a long stack trace line
            while not stop:
                fail_evaluate()
        spammers = [threading.Thread(target=spam) for _ in range(2)]
        for spammer in spammers: spammer.start()
        hung = 0
        for _ in range(60):
            child = os.fork()
            if child == 0:
                q.evaluate("from the child", 9, 8)
                os._exit(0)
            deadline = time.monotonic() + 5
            while os.waitpid(child, os.WNOHANG) == (0, 0):
                if time.monotonic() > deadline:
                    os.kill(child, 9)
                    os.waitpid(child, 0)
                    hung += 1
                    break
                time.sleep(0.001)
            if hung:
                break
        stop = True
        for spammer in spammers: spammer.join()
        out["hung"] = hung
    """, dir=dirs("dir"))
    assert out["hung"] == 0
    children = [m for _, _, m in messages(dirs("dir")) if m.endswith("input: from the child")]
    assert len(children) == 60
