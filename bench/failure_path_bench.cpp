// The failure path through the C interface: attackers choose when calls fail (invalid UTF-8 costs
// nothing to send), so a failing call must cost about what a successful one does.
#include <benchmark/benchmark.h>

#include "quillmar.h"

namespace {

void BM_ExportSucceeds(benchmark::State& state) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluate_input("1' union select 2", 9, 8, 0, &count, &results));
    free_eval_result(results);
  }
}
BENCHMARK(BM_ExportSucceeds);

void BM_ExportFailsOnInvalidUtf8(benchmark::State& state) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_input("1' union \xff select 2", 9, 8, 0, &count, &results));
}
BENCHMARK(BM_ExportFailsOnInvalidUtf8);

// Reading the failure renders its stack trace: the cost moves to the host that asks for it.
void BM_ExportFailsAndTheTraceIsRead(benchmark::State& state) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  char message[256], stack[16384];
  for (auto _ : state) {
    evaluate_input("1' union \xff select 2", 9, 8, 0, &count, &results);
    benchmark::DoNotOptimize(last_error_message(message, sizeof message, stack, sizeof stack));
  }
}
BENCHMARK(BM_ExportFailsAndTheTraceIsRead);

}  // namespace
