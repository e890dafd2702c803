// JSON and URL-encoded body evaluation over bodies of about 1 MB: many small strings, one deeply
// nested value, a long form.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/evaluation/input_analysis/json.h"
#include "core/evaluation/input_analysis/urlencoded.h"
#include "json/parser.h"

namespace {

// 1048576 bytes. Each generator below stops once its body reaches this size, so the bodies end
// near it.
constexpr std::size_t BODY_BYTES = 1 << 20;

// Every rule a body can be judged by (the NoSQL rule never reaches bodies).
const std::vector<torvane::RuleId> BODY_RULES = {
    torvane::RuleId::UnsafeFileUpload, torvane::RuleId::PathTraversal,   torvane::RuleId::ReflectedXss,
    torvane::RuleId::SqlInjection,     torvane::RuleId::CmdInjection,    torvane::RuleId::BotBlocker,
    torvane::RuleId::SsjsInjection,    torvane::RuleId::MethodTampering, torvane::RuleId::PrototypePollution};

// {"k0":"value 0","k1":"user@example.com",...}: small keys and values of a few kinds.
std::string many_small_strings() {
  static const char* const VALUES[] = {"value", "user@example.com", "2024-01-15", "Hello, world!", "a/b/c.txt"};
  std::string body = "{";
  for (std::size_t i = 0; body.size() < BODY_BYTES; ++i) {
    if (i > 0) body += ',';
    body += "\"k" + std::to_string(i) + "\":\"" + VALUES[i % 5] + " " + std::to_string(i) + "\"";
  }
  return body + "}";
}

std::string deeply_nested() {
  // Leaves room for the 6-character string "deep". (1048576 - 7) / 2 gives 524284 brackets on each
  // side, for a body of 1048574 bytes.
  const std::size_t depth = (BODY_BYTES - 7) / 2;
  return std::string(depth, '[') + "\"deep\"" + std::string(depth, ']');
}

std::string long_form() {
  std::string body;
  for (std::size_t i = 0; body.size() < BODY_BYTES; ++i)
    body += "field" + std::to_string(i) + "=some+value%20" + std::to_string(i) + "%2C+more&";
  return body;
}

void BM_JsonManySmallStrings(benchmark::State& state) {
  const std::string body = many_small_strings();
  for (auto _ : state) benchmark::DoNotOptimize(torvane::evaluate_json_body(body, BODY_RULES, false));
  // The byte rate uses the whole body, so it compares directly with
  // BM_JsonParseOnlyManySmallStrings over the same text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonManySmallStrings)->Unit(benchmark::kMillisecond);

// The parse alone, to set the evaluation's cost against it.
void BM_JsonParseOnlyManySmallStrings(benchmark::State& state) {
  const std::string body = many_small_strings();
  std::size_t strings = 0;
  // The callback only counts, so the measured time is close to the parser's own.
  const torvane::json::StringCallback count = [&](const torvane::json::Token&, torvane::json::StringRole) {
    ++strings;
  };
  for (auto _ : state) benchmark::DoNotOptimize(torvane::json::parse(body, count));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonParseOnlyManySmallStrings)->Unit(benchmark::kMillisecond);

void BM_JsonDeeplyNested(benchmark::State& state) {
  const std::string body = deeply_nested();
  for (auto _ : state) benchmark::DoNotOptimize(torvane::evaluate_json_body(body, BODY_RULES, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonDeeplyNested)->Unit(benchmark::kMillisecond);

void BM_UrlencodedLongForm(benchmark::State& state) {
  const std::string body = long_form();
  for (auto _ : state) benchmark::DoNotOptimize(torvane::evaluate_urlencoded_body(body, BODY_RULES, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_UrlencodedLongForm)->Unit(benchmark::kMillisecond);

}  // namespace
