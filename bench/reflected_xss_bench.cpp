// reflected-xss rule: single-input evaluation on benign prose, attack payloads and long inputs full
// of keywords, including the shapes that make many keyword occurrences reach the same stretch of text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/evaluation/input_analysis/input.h"
#include "corpus.h"

namespace {

using torvane::InputType;
using torvane::RuleId;

const std::vector<RuleId> XSS = {RuleId::ReflectedXss};

void run(benchmark::State& state, const std::string& input) {
  for (auto _ : state)
    benchmark::DoNotOptimize(torvane::evaluate_single_input(input, InputType::ParameterValue, XSS, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// `piece` repeated up to `size` bytes, then `tail`.
std::string repeated(std::string_view piece, std::size_t size, std::string_view tail = "") {
  std::string s;
  s.reserve(size + tail.size());
  while (s.size() + piece.size() <= size) s += piece;
  return s + std::string(tail);
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_XssBenignSentence(benchmark::State& state) {
  run(state, "Don't forget: the meeting (room 4) starts at 10:30; bring \"the\" report, it's due = today.");
}
void BM_XssBenignProse(benchmark::State& state) {
  run(state, repeated("Please open the window (if it's warm), then print the report: \"alert\" means 'notice'; ",
                      size_of(state)));
}
void BM_XssAttackScript(benchmark::State& state) { run(state, "<script>alert(document.cookie)</script>"); }
void BM_XssAttackHandler(benchmark::State& state) { run(state, "\"><img src=x onerror=alert(1)>"); }
void BM_XssAttackEncoded(benchmark::State& state) {
  run(state, "&lt;svg onload&#x3D;\\u0061lert(1)&gt; and some text after it");
}
void BM_XssAttackObject(benchmark::State& state) { run(state, "x=1;top['al'+'ert'](document.domain)"); }

// Words that the keyword searcher reports, none of which makes a definition match.
void BM_XssKeywordWords(benchmark::State& state) {
  run(state, repeated("open print alert window document onload script frame data: top self function src => ",
                      size_of(state), "\""));
}
// Every call reaches the same closing parenthesis, with its prose at the very end.
void BM_XssOpenCalls(benchmark::State& state) { run(state, repeated("alert(1 (", size_of(state), "x y)")); }
// Every occurrence sits in the same unterminated comment.
void BM_XssCommentedCalls(benchmark::State& state) { run(state, repeated("alert/* ", size_of(state), "(")); }
// Every bracket scan reaches the same comment end and the same run of spaces.
void BM_XssBracketComments(benchmark::State& state) {
  run(state, ";" + repeated("window[/*", size_of(state) / 2, "*/") + std::string(size_of(state) / 2, ' '));
}
// One ampersand's scan passes over all the others.
void BM_XssAmpersands(benchmark::State& state) { run(state, repeated("&", size_of(state), "#65'")); }

BENCHMARK(BM_XssBenignSentence);
BENCHMARK(BM_XssAttackScript);
BENCHMARK(BM_XssAttackHandler);
BENCHMARK(BM_XssAttackEncoded);
BENCHMARK(BM_XssAttackObject);
BENCHMARK(BM_XssBenignProse)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XssKeywordWords)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XssOpenCalls)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XssCommentedCalls)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XssBracketComments)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XssAmpersands)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Every xss and benign corpus line, when the shared corpus is present.
void BM_XssCorpus(benchmark::State& state, const char* file) {
  bench::run_corpus(state, file, [](const std::string& v) {
    return torvane::evaluate_single_input(v, InputType::ParameterValue, XSS, false);
  });
}
BENCHMARK_CAPTURE(BM_XssCorpus, xss, "xss.jsonl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XssCorpus, benign, "benign.jsonl")->Unit(benchmark::kMillisecond);

}  // namespace
