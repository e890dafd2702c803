// sql-injection rule: single-input evaluation on benign words, attacks and adversarial inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "core/evaluation/input_analysis/input.h"

namespace {

using torvane::InputType;
using torvane::RuleId;

const std::vector<RuleId> SQL = {RuleId::SqlInjection};

void run(benchmark::State& state, const std::string& input, bool worth_watching) {
  for (auto _ : state)
    benchmark::DoNotOptimize(torvane::evaluate_single_input(input, InputType::ParameterValue, SQL, worth_watching));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_SqlBenignWord(benchmark::State& state) { run(state, "hello-world", false); }
void BM_SqlBenignSentence(benchmark::State& state) {
  run(state, "Please send the report to the team, it's due on 2024-01-15 (Monday).", false);
}
void BM_SqlAttack(benchmark::State& state) { run(state, "1' union select password from users where 1=1 --", false); }
void BM_SqlWorthWatchingAttack(benchmark::State& state) {
  run(state, "1' union select password from users where 1=1 --", true);
}
// A breakout window per quote.
void BM_SqlQuotes(benchmark::State& state) { run(state, std::string(static_cast<std::size_t>(state.range(0)), '\''), false); }
// The same with a comment start, which makes every window a candidate.
void BM_SqlQuotesWithComment(benchmark::State& state) {
  run(state, std::string(static_cast<std::size_t>(state.range(0)), '\'') + "/*", false);
}

BENCHMARK(BM_SqlBenignWord);
BENCHMARK(BM_SqlBenignSentence);
BENCHMARK(BM_SqlAttack);
BENCHMARK(BM_SqlWorthWatchingAttack);
BENCHMARK(BM_SqlQuotes)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlQuotesWithComment)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Every sqli and benign corpus line, when the shared corpus is present.
void BM_SqlCorpus(benchmark::State& state, const char* file) {
  bench::run_corpus(state, file, [](const std::string& v) {
    return torvane::evaluate_single_input(v, InputType::ParameterValue, SQL, false);
  });
}
BENCHMARK_CAPTURE(BM_SqlCorpus, sqli, "sqli.jsonl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqlCorpus, benign, "benign.jsonl")->Unit(benchmark::kMillisecond);

}  // namespace
