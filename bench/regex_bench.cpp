// The cost of a regular-expression test grows linearly with the text, also on inputs built to make
// a backtracking engine explode (nested quantifiers, `.*` between literals). Compare the times of
// the 10 KB, 100 KB and 1 MB runs of each benchmark: each step should cost about ten times more.
#include <benchmark/benchmark.h>

#include <string>

#include "text/regex.h"

namespace {

using torvane::text::Regex;
using torvane::text::RegexSet;

// The NoSQL sleep signature: a repeated group of optional parts.
constexpr std::string_view MONGO_SLEEP =
    "(?s)sleep\\s*\\(\\s*(?:(?:(0x|0b)?[\\da-fA-F]+|Infinity|Number.MAX_SAFE_INTEGER|Number.MIN_SAFE_INTEGER)\\s*"
    "([+\\-/*])?\\s*)+\\)";
constexpr std::string_view CAT_ETC = "cat\\s(?:.*\\s)?/etc/";

std::string repeated(std::string_view head, std::string_view piece, std::size_t size) {
  std::string text(head);
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

void run_is_match(benchmark::State& state, std::string_view pattern, const std::string& text) {
  static const Regex* mongo = new Regex(MONGO_SLEEP);
  static const Regex* cat = new Regex(CAT_ETC);
  const Regex& re = pattern == MONGO_SLEEP ? *mongo : *cat;
  bool matched = false;
  for (auto _ : state) {
    matched = re.is_match(text);
    benchmark::DoNotOptimize(matched);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
  state.counters["matched"] = matched;
}

// An endless argument of hexadecimal runs and operators, never closed: every way of splitting the
// digits among the repetitions is a path a backtracking engine would try.
void BM_MongoSleepUnclosedArgument(benchmark::State& state) {
  const std::string text = repeated("sleep(", "1 + 0x2a * ", static_cast<std::size_t>(state.range(0)));
  run_is_match(state, MONGO_SLEEP, text);
}

void BM_MongoSleepDigitRun(benchmark::State& state) {
  const std::string text = repeated("sleep(", "1", static_cast<std::size_t>(state.range(0)));
  run_is_match(state, MONGO_SLEEP, text);
}

// Many "cat" starts, each followed by whitespace but never by "/etc/".
void BM_CatEtcManyStarts(benchmark::State& state) {
  const std::string text = repeated("", "cat ", static_cast<std::size_t>(state.range(0)));
  run_is_match(state, CAT_ETC, text);
}

// The match sits at the very end, after a long run of words.
void BM_CatEtcMatchAtTheEnd(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::string text = repeated("cat ", "a ", size - 6);
  text += " /etc/";
  run_is_match(state, CAT_ETC, text);
}

// Successive matches over a text dense with them (the SQL breakout pattern).
void BM_BreakoutFindAll(benchmark::State& state) {
  static const Regex* breakout = new Regex("(['\"@+]|\\.\\.|\\)\\)+|\\d;)");
  const std::string text = repeated("", "a'b..c)))d1;", static_cast<std::size_t>(state.range(0)));
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    breakout->for_each_match(text, [&](torvane::text::Span) { return ++matches, true; });
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

// One scan of a whole signature table (the NoSQL table) over the adversarial sleep argument.
void BM_MongoTableAsSet(benchmark::State& state) {
  static const RegexSet* table = new RegexSet({"||", std::string(MONGO_SLEEP)});
  const std::string text = repeated("sleep(", "1 + 0x2a * ", static_cast<std::size_t>(state.range(0)));
  std::vector<int> hits;
  for (auto _ : state) {
    table->matching(text, hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

#define SIZES Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_MongoSleepUnclosedArgument)->SIZES;
BENCHMARK(BM_MongoSleepDigitRun)->SIZES;
BENCHMARK(BM_CatEtcManyStarts)->SIZES;
BENCHMARK(BM_CatEtcMatchAtTheEnd)->SIZES;
BENCHMARK(BM_BreakoutFindAll)->SIZES;
BENCHMARK(BM_MongoTableAsSet)->SIZES;

}  // namespace
