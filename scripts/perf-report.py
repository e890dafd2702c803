#!/usr/bin/python3
"""Runs the benchmark suite and writes docs/performance.md: the figures, the machine, and the ratio
of each figure to its target.

    scripts/perf-report.py [--build build-release] [--baseline OTHER_BUILD] [--out docs/performance.md]

The build must be a Release build (-DCMAKE_BUILD_TYPE=Release) with the benchmarks. With --baseline,
the same benchmarks also run from another build (for instance one of an earlier commit) and each
figure is set against the baseline's as well. Init time and resident memory are measured in fresh
processes through the C interface (ctypes). The shared corpus is read in place from shared/corpus in
the nearest directory above the project (or $QUILLMAR_CORPUS_DIR) when present.
"""

import argparse
import ctypes
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The benchmarks the report reads.
FILTER = ("BM_AllRules|BM_HeaderPerCall|BM_RuleAlonePerCall|BM_JsonBody1KB|BM_JsonManySmallStrings|BM_SqlSinkCheck|"
          "BM_CmdSinkCheck|BM_PlainBatch100Mixed|BM_GroupedBatch100Mixed/timing:0|BM_MixedThroughput")
# Measured once, in a process of its own: it counts the workspaces it adds, and a repetition or an
# earlier benchmark would leave them built.
FRESH_PROCESS_FILTER = "BM_ResidentPerConcurrentCaller"

RULES = ["unsafe-file-upload", "path-traversal", "reflected-xss", "sql-injection", "cmd-injection",
         "nosql-injection-mongo", "bot-blocker", "ssjs-injection", "method-tampering", "prototype-pollution"]
LONG_KINDS = ["letters", "prose", "quotes", "quotes_comment", "select_quotes", "select_controls_quotes", "concatenations"]
SIZES = [10 << 10, 100 << 10, 1 << 20]


def corpus_directory():
    if os.environ.get("QUILLMAR_CORPUS_DIR"):
        return os.environ["QUILLMAR_CORPUS_DIR"]
    here = ROOT
    while os.path.dirname(here) != here:
        here = os.path.dirname(here)
        if os.path.isdir(os.path.join(here, "shared", "corpus")):
            return os.path.join(here, "shared", "corpus")
    return None


def run_suite(build):
    """One run of every benchmark the report reads."""
    env = dict(os.environ)
    corpus = corpus_directory()
    if corpus:
        env["QUILLMAR_CORPUS_DIR"] = corpus
    figures = {}
    for pattern in (FILTER, FRESH_PROCESS_FILTER):
        command = [os.path.join(build, "quillmar_bench"), f"--benchmark_filter={pattern}", "--benchmark_format=json"]
        out = subprocess.run(command, env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
        for b in json.loads(out)["benchmarks"]:
            if not b.get("error_occurred"):
                figures[b.get("run_name", b["name"])] = b
    return figures


def best_of(runs):
    """Per benchmark, the run that took the least time: on a shared machine interference only adds
    time, so the fastest of several runs is the one closest to what the code costs."""
    best = {}
    for figures in runs:
        for name, b in figures.items():
            if name not in best or b["real_time"] < best[name]["real_time"]:
                best[name] = b
    return best


def nanoseconds(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["cpu_time"] * scale


# ---------------------------------------------------------------- init and memory (fresh processes)

MEMORY_PROBE = r"""
import ctypes, json, sys, threading, time
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096 / (1 << 20)
start = rss()
lib = ctypes.CDLL(sys.argv[1])
loaded = rss()
t = time.perf_counter_ns()
lib.init()
init_ns = time.perf_counter_ns() - t
after_init = rss()
results = ctypes.c_void_p
lib.evaluate_input.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_uint8,
                               ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(results)]
lib.free_eval_result.argtypes = [results]
inputs = [b"hello", b"blue running shoes", b"1' union select password from users --", b"x' or '1'='1",
          b"../../../../etc/passwd", b"<script>alert(1)</script>", b"; cat /etc/passwd",
          b"{\"$where\": \"sleep(100)\"}", b"The quick brown fox's jump (over the lazy dog)", b"john.doe@example.com"]
def call(v):
    count = ctypes.c_uint64()
    out = results()
    lib.evaluate_input(v, 9, 1023, 0, ctypes.byref(count), ctypes.byref(out))
    if out.value:
        lib.free_eval_result(out)
marks = {}
total = int(sys.argv[2])
for i in range(total):
    call(inputs[i % len(inputs)])
    if i + 1 in (10_000, 100_000, total):
        marks[i + 1] = rss()
print(json.dumps({"start": start, "loaded": loaded, "init_ns": init_ns, "after_init": after_init, "marks": marks}))
"""


def probe_memory(build, calls):
    library = os.path.join(build, "libquillmar.so")
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, library, str(calls)], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def init_times(build, runs):
    library = os.path.join(build, "libquillmar.so")
    code = ("import ctypes, sys, time\nlib = ctypes.CDLL(sys.argv[1])\nt = time.perf_counter_ns()\nlib.init()\n"
            "print(time.perf_counter_ns() - t)")
    return sorted(int(subprocess.run([sys.executable, "-c", code, library], check=True, stdout=subprocess.PIPE,
                                     text=True).stdout) for _ in range(runs))


# ---------------------------------------------------------------- the report

def source_commit(build):
    """The commit of the source tree a build directory was configured from."""
    source = ROOT
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"CMAKE_HOME_DIRECTORY:\w+=(.*)", line)
            if m:
                source = m.group(1).strip()
    return subprocess.run(["git", "-C", source, "log", "-1", "--format=%h %s"], stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def machine(build):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) // 1024
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER):\w+=(.*)", line)
            if m:
                cache[m.group(1)] = m.group(2)
    compiler = subprocess.run([cache.get("CMAKE_CXX_COMPILER", "c++"), "--version"], stdout=subprocess.PIPE,
                              text=True).stdout.splitlines()[0]
    commit = source_commit(build)
    return [f"CPU: {cpu}, {os.cpu_count()} logical cores, {memory} MB memory",
            f"System: {platform.system()} {platform.release()}; load average at start {os.getloadavg()[0]:.2f} "
            "(the machine is shared: figures vary by some 10-20% between runs)",
            f"Compiler: {compiler}; build type {cache.get('CMAKE_BUILD_TYPE', '?')}",
            f"Commit: {commit}; date {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC"]


def format_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


class Report:
    def __init__(self, figures, baseline):
        self.figures = figures
        self.baseline = baseline
        self.rows = []

    def get(self, name, which="time", figures=None):
        b = (figures or self.figures).get(name)
        if b is None:
            return None
        if which == "time":
            return nanoseconds(b)
        return b.get(which)

    def add(self, label, name, which="time", target=None, at_least=False, unit="ns", figure=None, base=None):
        value = figure if figure is not None else self.get(name, which)
        if value is None:
            self.rows.append((label, "not measured", "", "", "", ""))
            return
        if base is None and self.baseline is not None and name is not None:
            base = self.get(name, which, self.baseline)
        shown = format_ns(value) if unit == "ns" else f"{value:.2f}{unit}"
        target_text = ratio = met = ""
        if target is not None:
            target_text = ("≥ " if at_least else "≤ ") + (format_ns(target) if unit == "ns" else f"{target:g}{unit}")
            ratio = f"{value / target:.2f}"
            met = "yes" if (value >= target if at_least else value <= target) else "**no**"
        before = f"{base / value:.2f}×" if base else ""
        self.rows.append((label, shown, target_text, ratio, met, before))

    def table(self):
        with_baseline = self.baseline is not None
        head = "| measurement | figure | target | figure / target | met |" + (" baseline / now |" if with_baseline else "")
        lines = [head, "|---|---|---|---|---|" + ("---|" if with_baseline else "")]
        for row in self.rows:
            cells = list(row if with_baseline else row[:5])
            lines.append("| " + " | ".join(cells) + " |")
        self.rows = []
        return "\n".join(lines)


def write_report(args, figures, baseline, memory, inits):
    r = Report(figures, baseline)
    out = ["# Performance", "",
           "Written by `scripts/perf-report.py` from the benchmark suite (`bench/`, Google Benchmark) on a "
           "Release build, single thread unless stated. Per-call medians and 99th percentiles are of single "
           "calls through the C interface, each timed on its own (the timing adds some 20 ns). Each figure "
           "is the fastest of several runs (the machine is shared, and interference only adds time); with a "
           "baseline, the two builds take turns. "
           "A ratio figure / target of at most 1 meets an upper bound; for the thread scaling (a lower bound) "
           "at least 1 meets it." + (" The last column is the baseline build's figure divided by this "
                                     "build's (above 1: faster now)." if baseline else ""), "",
           "## Machine", ""] + [f"- {line}" for line in machine(args.build)]
    if args.baseline:
        out.append(f"- Baseline build: {source_commit(args.baseline)}")
    out.append("")

    out += ["## Targets", ""]
    r.add("gate-rejected input (letters and digits), all rules, mean per call", "BM_AllRulesGateRejected",
          target=50)
    r.add("benign parameter values (bundled), all rules, median", "BM_AllRulesPerCall/benign_parameters", "p50_ns",
          target=1000)
    r.add("benign corpus values, all rules, median", "BM_AllRulesCorpusPerCall/benign/iterations:3", "p50_ns",
          target=1000)
    r.add("attacks (bundled), all rules, median", "BM_AllRulesPerCall/attacks", "p50_ns", target=5000)
    r.add("attacks (bundled), all rules, 99th percentile", "BM_AllRulesPerCall/attacks", "p99_ns", target=50000)
    for cls in ("sqli", "xss", "cmdi", "path"):
        name = f"BM_AllRulesCorpusPerCall/{cls}/iterations:3"
        r.add(f"{cls} corpus, all rules, median", name, "p50_ns", target=5000)
        r.add(f"{cls} corpus, all rules, 99th percentile", name, "p99_ns", target=50000)
    r.add("evaluate_input_batch, 100 mixed inputs", "BM_PlainBatch100Mixed", target=100000)
    r.add("evaluate_grouped_batch, 100 mixed inputs", "BM_GroupedBatch100Mixed/timing:0", target=100000)
    for kind in LONG_KINDS[:2]:
        r.add(f"1 MB {kind}, no signature matches", f"BM_AllRulesLong/{kind}/1048576", target=20e6)
    for kind in LONG_KINDS[2:]:
        r.add(f"1 MB {kind}, adversarial", f"BM_AllRulesLong/{kind}/1048576", target=200e6)
    for kind in LONG_KINDS:
        small, large = (r.get(f"BM_AllRulesLong/{kind}/{n}") for n in (SIZES[0], SIZES[2]))
        if small and large:
            r.add(f"growth 10 KB → 1 MB, {kind} (time per byte at 1 MB / at 10 KB)", None, unit="×",
                  figure=(large / SIZES[2]) / (small / SIZES[0]), target=1.5)
    if inits:
        r.add(f"init with all configurations (fresh process, best of {len(inits)})", None,
              figure=inits[0], target=50e6)
    one = r.get("BM_MixedThroughput/real_time/threads:1", "items_per_second")
    two = r.get("BM_MixedThroughput/real_time/threads:2", "items_per_second")
    if one and two:
        r.add("throughput on 2 threads / on 1 thread (mixed inputs)", None, unit="×", figure=two / one, target=1.8,
              at_least=True)
    if memory:
        r.add("resident memory added by loading and init", None, unit=" MB",
              figure=memory["after_init"] - memory["start"], target=30)
    r.add("resident memory per further concurrent caller (workspace)",
          "BM_ResidentPerConcurrentCaller/iterations:1/real_time", "MB_per_added_workspace", unit=" MB", target=10)
    if memory:
        marks = {int(k): v for k, v in memory["marks"].items()}
        first, last = min(marks), max(marks)
        r.add(f"resident memory growth from call {first:,} to call {last:,}", None, unit=" MB",
              figure=marks[last] - marks[first], target=1)
    out += [r.table(), ""]

    out += ["## Other figures", ""]
    r.add("header values (common headers), evaluate_header_input, median", "BM_HeaderPerCall", "p50_ns")
    r.add("header values (common headers), evaluate_header_input, 99th percentile", "BM_HeaderPerCall", "p99_ns")
    r.add("benign cookie values, all rules, median", "BM_AllRulesPerCall/benign_cookies", "p50_ns")
    r.add("benign corpus values, all rules, 99th percentile", "BM_AllRulesCorpusPerCall/benign/iterations:3",
          "p99_ns")
    r.add("evaluate_json, 1 KB body", "BM_JsonBody1KB")
    r.add("evaluate_json, 1 MB of small strings", "BM_JsonManySmallStrings")
    r.add("check_sql_injection_query, median", "BM_SqlSinkCheck", "p50_ns")
    r.add("check_cmd_injection_query, median", "BM_CmdSinkCheck", "p50_ns")
    for bit, rule in enumerate(RULES):
        r.add(f"{rule} alone, bundled benign and attacks, median", f"BM_RuleAlonePerCall/rule_bit:{bit}", "p50_ns")
    for kind in LONG_KINDS:
        for size in SIZES[:2]:
            r.add(f"{kind}, {size >> 10} KB, all rules", f"BM_AllRulesLong/{kind}/{size}")
    out += [r.table(), ""]

    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"), help="a Release build directory")
    parser.add_argument("--baseline", help="another build directory to compare with")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    parser.add_argument("--repetitions", type=int, default=3, help="runs of the suite per build (the fastest is kept)")
    parser.add_argument("--calls", type=int, default=1_000_000, help="calls of the memory-flatness probe")
    args = parser.parse_args()
    # The two builds take turns, so that a slow spell of the machine falls on both.
    runs, baseline_runs = [], []
    for _ in range(args.repetitions):
        runs.append(run_suite(args.build))
        if args.baseline:
            baseline_runs.append(run_suite(args.baseline))
    figures = best_of(runs)
    baseline = best_of(baseline_runs) if args.baseline else None
    memory = probe_memory(args.build, args.calls)
    inits = init_times(args.build, 7)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    write_report(args, figures, baseline, memory, inits)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
