"""What hosts do that a library must survive: forking at any moment while other threads are inside
the library. A child has only the forking thread, so anything another thread held at that moment (a
one-time build in progress, a lock) must not stay held in the child."""
import textwrap

import pytest

from fresh_process import run, messages, forks_among_threads, INPUT_TARGET

# The child's part: it initializes its own logging, evaluates and logs, and reports through its exit
# status. A child that hangs is killed after HANG_SECONDS; a healthy one needs a small fraction of it.
CHILD_AND_WAIT = """
import time
HANG_SECONDS = 20

def fork_child_that_evaluates(log_dir, change_settings=False):
    child = os.fork()
    if child == 0:
        try:
            if change_settings:
                lib.change_log_settings(True, b"trace")
            else:
                lib.init_with_options(True, log_dir, b"trace")
            found = q.evaluate("1' union select 2", 9, 8)
            os._exit(0 if found else 2)
        except BaseException:
            os._exit(3)
    deadline = time.monotonic() + HANG_SECONDS
    while True:
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            os.kill(child, 9)
            os.waitpid(child, 0)
            return "hung"
        time.sleep(0.001)
"""

# Delays (ms) between another thread's first evaluation and the fork: the first evaluation builds
# every shared table and compiles every pattern, which takes tens of milliseconds.
FIRST_EVALUATION_DELAYS = [0, 0.5, 1, 2, 4, 8, 16, 32]


@forks_among_threads
@pytest.mark.parametrize("delay_ms", FIRST_EVALUATION_DELAYS)
def test_fork_while_another_thread_makes_the_first_evaluation(dirs, delay_ms):
    out = run(CHILD_AND_WAIT + textwrap.dedent("""
        first = threading.Thread(target=lambda: q.evaluate("x' union select * from users; drop table t --(", 9, 1023))
        first.start()
        time.sleep(P["delay"] / 1000)
        out["child"] = fork_child_that_evaluates(B("dir"))
        first.join()
    """), dir=dirs("dir"), delay=delay_ms)
    assert out["child"] == 0
    logged = [m for _, t, m in messages(dirs("dir")) if t == INPUT_TARGET]
    assert any(m.startswith("sql-injection - evaluated 'ParameterValue'. score: 90") for m in logged), logged


@forks_among_threads
def test_fork_while_another_thread_changes_log_settings(dirs):
    out = run(CHILD_AND_WAIT + textwrap.dedent("""
        lib.init_with_options(True, B("dir"), b"info")
        stop = False
        def toggle():  # inside the logging state's lock most of the time
            while not stop:
                for level in (b"trace", b"debug", b"info"):
                    lib.change_log_settings(True, level)
                lib.change_log_settings(False, b"info")
        togglers = [threading.Thread(target=toggle) for _ in range(2)]
        for toggler in togglers: toggler.start()
        out["children"] = []
        while len(out["children"]) < 40 and "hung" not in out["children"]:
            out["children"].append(fork_child_that_evaluates(None, change_settings=True))
        stop = True
        for toggler in togglers: toggler.join()
    """), dir=dirs("dir"))
    assert out["children"] == [0] * 40
    children = [m for _, _, m in messages(dirs("dir")) if m.endswith("input: 1' union select 2")]
    assert len(children) >= 40


def test_unloading_does_not_pull_the_library_from_under_a_thread_that_used_it():
    # A thread keeps a failure record when it exits after the host has closed the library: the record's
    # destructor and the fork handlers still run, so the library stays mapped.
    out = run("""
        import _ctypes
        ready, release = threading.Event(), threading.Event()
        def worker():
            fail_evaluate()  # leaves a last error behind on this thread
            ready.set()
            release.wait()
        thread = threading.Thread(target=worker)
        thread.start()
        ready.wait()
        _ctypes.dlclose(lib.dll._handle)
        release.set()
        thread.join()
        child = os.fork()
        if child == 0:
            os._exit(0)
        out["child"] = os.waitstatus_to_exitcode(os.waitpid(child, 0)[1])
    """)
    assert out["child"] == 0
