// How the library behaves under a host's threading: a thread per request, many idle workers, and two
// threads evaluating at once. Each evaluation runs as an export's does, inside a CallScope.
#include <benchmark/benchmark.h>

#include <barrier>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/workspace.h"
#include "core/evaluation/input_analysis/input.h"

namespace {

using torvane::InputType;
using torvane::RuleId;

const std::vector<RuleId> ALL_RULES = {RuleId::UnsafeFileUpload, RuleId::PathTraversal, RuleId::ReflectedXss,
                                       RuleId::SqlInjection,     RuleId::CmdInjection,  RuleId::NosqlInjectionMongo,
                                       RuleId::BotBlocker,       RuleId::SsjsInjection, RuleId::MethodTampering,
                                       RuleId::PrototypePollution};

const char* const MIXED_INPUTS[] = {
    "hello",
    "John Smith",
    "price=10&currency=EUR",
    "The quick brown fox's jump (over the lazy dog)",
    "1' union select password from users --",
    "x' or '1'='1",
    "../../../../etc/passwd",
    "<script>alert(1)</script>",
    "; cat /etc/passwd",
    "{\"$where\": \"sleep(100)\"}",
};

void evaluate_one(const char* input) {
  const torvane::CallScope call;
  benchmark::DoNotOptimize(torvane::evaluate_single_input(input, InputType::ParameterValue, ALL_RULES, false));
}

// Builds `callers` workspaces: as many concurrent calls, each evaluating every input.
void warm_up(int callers = 1) {
  std::barrier all_done(callers);
  std::vector<std::thread> threads;
  for (int t = 0; t < callers; ++t)
    threads.emplace_back([&] {
      const torvane::CallScope call;
      for (const char* input : MIXED_INPUTS) evaluate_one(input);
      all_done.arrive_and_wait();  // each call keeps its workspace until all have one
    });
  for (auto& thread : threads) thread.join();
}

double resident_megabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1 << 20);
}

// A host that starts a thread per request: the thread's one call, once the pool is warm.
void BM_FirstCallOnNewThread(benchmark::State& state) {
  warm_up();
  for (auto _ : state) std::thread([] { evaluate_one(MIXED_INPUTS[4]); }).join();
  state.counters["workspaces"] = static_cast<double>(torvane::Workspace::count());
}
BENCHMARK(BM_FirstCallOnNewThread)->UseRealTime();

// The same thread start and join without a call, to set the call's own cost apart.
void BM_ThreadStartOnly(benchmark::State& state) {
  for (auto _ : state) std::thread([] {}).join();
}
BENCHMARK(BM_ThreadStartOnly)->UseRealTime();

// 64 worker threads that each made one call, at different moments, and now wait: the memory they
// keep, and how many compiled workspaces exist (one per concurrent call, not one per thread).
void BM_SixtyFourIdleWorkers(benchmark::State& state) {
  warm_up();
  const double before = resident_megabytes();
  for (auto _ : state) {
    std::mutex one_at_a_time;
    std::barrier all_called(65);
    std::vector<std::thread> workers;
    for (int i = 0; i < 64; ++i)
      workers.emplace_back([&, i] {
        {
          const std::lock_guard<std::mutex> lock(one_at_a_time);
          evaluate_one(MIXED_INPUTS[i % std::size(MIXED_INPUTS)]);
        }
        all_called.arrive_and_wait();  // alive and idle while the memory is read
        all_called.arrive_and_wait();
      });
    all_called.arrive_and_wait();
    state.counters["resident_MB_with_64_idle_workers"] = resident_megabytes();
    all_called.arrive_and_wait();
    for (auto& worker : workers) worker.join();
  }
  state.counters["resident_MB_before"] = before;
  state.counters["workspaces"] = static_cast<double>(torvane::Workspace::count());
}
BENCHMARK(BM_SixtyFourIdleWorkers)->Iterations(3)->UseRealTime();

// Throughput of the mixed inputs on one and on two threads (items per second).
void BM_MixedThroughput(benchmark::State& state) {
  if (state.thread_index() == 0) warm_up(state.threads());
  std::size_t i = 0;
  for (auto _ : state) evaluate_one(MIXED_INPUTS[i++ % std::size(MIXED_INPUTS)]);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MixedThroughput)->Threads(1)->Threads(2)->UseRealTime();

// The resident memory a further concurrent caller adds: eight calls at once, each with its own
// workspace, against the workspaces that existed before.
void BM_ResidentPerConcurrentCaller(benchmark::State& state) {
  warm_up();
  const double before = resident_megabytes();
  const std::size_t workspaces_before = torvane::Workspace::count();
  for (auto _ : state) warm_up(8);
  const std::size_t added = torvane::Workspace::count() - workspaces_before;
  state.counters["resident_MB_before"] = before;
  state.counters["workspaces_added"] = static_cast<double>(added);
  state.counters["MB_per_added_workspace"] = added == 0 ? 0.0 : (resident_megabytes() - before) / static_cast<double>(added);
}
BENCHMARK(BM_ResidentPerConcurrentCaller)->Iterations(1)->UseRealTime();

}  // namespace
