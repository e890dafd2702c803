/*
 * Times one evaluation of the benign word "hello" as a parameter value under the SQL injection
 * rule alone.
 */
#include <benchmark/benchmark.h>

#include "core/evaluation/input_analysis/input.h"

namespace {

void BM_EvaluateBenignWord(benchmark::State& state) {
  const std::vector<torvane::RuleId> rules = {torvane::RuleId::SqlInjection};
  for (auto _ : state)
    benchmark::DoNotOptimize(torvane::evaluate_single_input("hello", torvane::InputType::ParameterValue, rules, false));
}
BENCHMARK(BM_EvaluateBenignWord);

}  // namespace
