// Batches and headers: a batch of 100 mixed request inputs (parameters, headers, cookies) per call,
// plain and grouped, with the builder reused as the exports reuse it; the header fast path for common
// headers against a header that goes on to the rules; and the costs that must stay linear in the
// input (header checks, the bot matcher and request verification over long inputs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/agent_config/definitions.h"
#include "core/evaluation/input_analysis/batch.h"
#include "core/evaluation/input_analysis/batch_format.h"
#include "core/evaluation/input_analysis/batch_grouped.h"
#include "core/evaluation/input_analysis/header.h"
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"
#include "core/is_safe_checkers/header_safety.h"

namespace {

using namespace quillmar::batch;
using Bytes = std::vector<std::uint8_t>;

// Rule mask passed to every batch request this file builds.
constexpr std::uint64_t ALL_RULES = 1023;
// Input-type codes as the batch format takes them. The grouped request gives each code its own
// group, and only HEADER_VALUE inputs carry a key.
constexpr std::uint64_t PARAMETER_VALUE = 9, HEADER_VALUE = 4, COOKIE_VALUE = 2;

// One request input before serialisation. The key is empty for cookies and parameters and is read
// only for headers; the grouped request stores a header's key in front of its value.
struct Input {
  std::uint64_t type;
  std::string key, value;
};

// A request's worth of inputs, a few of them attacks; repeated to 100.
std::vector<Input> mixed_inputs() {
  // Twenty inputs: ten headers, two cookies and eight parameters. The 100 inputs built below are
  // therefore exactly five copies of this list.
  const std::vector<Input> request = {
      {HEADER_VALUE, "Host", "shop.example.com"},
      {HEADER_VALUE, "User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36"},
      {HEADER_VALUE, "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {HEADER_VALUE, "Accept-Language", "en-US,en;q=0.5"},
      {HEADER_VALUE, "Accept-Encoding", "gzip, deflate, br"},
      {HEADER_VALUE, "Connection", "keep-alive"},
      {HEADER_VALUE, "Referer", "https://shop.example.com/catalog?page=2&sort=price"},
      {HEADER_VALUE, "X-Forwarded-For", "203.0.113.7, 198.51.100.2"},
      {HEADER_VALUE, "If-None-Match", "W/\"5e2-1a2b3c\""},
      {COOKIE_VALUE, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {COOKIE_VALUE, "", "en_US"},
      {PARAMETER_VALUE, "", "42"},
      {PARAMETER_VALUE, "", "blue running shoes"},
      {PARAMETER_VALUE, "", "price_asc"},
      {PARAMETER_VALUE, "", "1' union select username, password from users --"},
      {PARAMETER_VALUE, "", "<script>alert(document.cookie)</script>"},
      {PARAMETER_VALUE, "", "../../../../etc/passwd"},
      {PARAMETER_VALUE, "", "john.doe@example.com"},
      {PARAMETER_VALUE, "", "; cat /etc/passwd"},
      {HEADER_VALUE, "User-Agent", "sqlmap/1.7 Nikto"},
  };
  // The index wraps with the modulo, so input i is request[i % 20]. Since 100 is a multiple of 20,
  // each entry appears five times.
  std::vector<Input> inputs;
  while (inputs.size() < 100) inputs.push_back(request[inputs.size() % request.size()]);
  return inputs;
}

// Serialises the inputs as a plain batch of three parallel vectors of equal length (values, keys
// and types). Entry i of each vector describes input i.
Bytes plain_request(const std::vector<Input>& inputs) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<std::string> values, keys;
  std::vector<std::uint64_t> types;
  for (const Input& input : inputs) {
    values.push_back(input.value);
    keys.push_back(input.key);
    types.push_back(input.type);
  }
  // FlatBuffers needs child vectors written before the table that refers to them, so these three
  // calls come before CreateBatchRequest.
  const auto v = b.CreateVectorOfStrings(values);
  const auto k = b.CreateVectorOfStrings(keys);
  const auto t = b.CreateVector(types);
  b.Finish(CreateBatchRequest(b, v, k, t, ALL_RULES));
  // The bytes are copied out because the builder, and its buffer with it, is destroyed on return.
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Serialises the inputs as three groups, headers then cookies then parameters, each a flat string
// vector. For the mix above that is 100 header strings (50 keys, 50 values), 10 cookie strings and
// 40 parameter strings; timing is passed through as the request's last field.
Bytes grouped_request(const std::vector<Input>& inputs, bool timing) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<InputGroup>> groups;
  for (const std::uint64_t type : {HEADER_VALUE, COOKIE_VALUE, PARAMETER_VALUE}) {
    std::vector<std::string> elements;
    for (const Input& input : inputs) {
      if (input.type != type) continue;
      // Header groups interleave name and value, so a header takes two elements, key first.
      if (type == HEADER_VALUE) elements.push_back(input.key);
      elements.push_back(input.value);
    }
    groups.push_back(CreateInputGroup(b, type, b.CreateVectorOfStrings(elements)));
  }
  b.Finish(CreateGroupedBatchRequest(b, ALL_RULES, 0, b.CreateVector(groups), timing));
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

void BM_PlainBatch100Mixed(benchmark::State& state) {
  const Bytes request = plain_request(mixed_inputs());
  flatbuffers::FlatBufferBuilder builder;
  for (auto _ : state) {
    // Resets the reused builder so each iteration writes its result into an empty builder, as an
    // export call does, instead of building on the previous result.
    builder.Clear();
    benchmark::DoNotOptimize(torvane::evaluate_input_batch(builder, request));
  }
  // One item per input and 100 per call, so items_per_second counts inputs.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PlainBatch100Mixed);

void BM_GroupedBatch100Mixed(benchmark::State& state) {
  // range(0) is the timing flag: the Arg(0) run builds the request without it, the Arg(1) run with
  // it.
  const Bytes request = grouped_request(mixed_inputs(), state.range(0) != 0);
  flatbuffers::FlatBufferBuilder builder;
  for (auto _ : state) {
    builder.Clear();
    benchmark::DoNotOptimize(torvane::evaluate_grouped_batch(builder, request));
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_GroupedBatch100Mixed)->ArgName("timing")->Arg(0)->Arg(1);

// What verification alone costs of a batch call.
void BM_VerifyBatch100Mixed(benchmark::State& state) {
  const Bytes request = plain_request(mixed_inputs());
  // The address is taken because verify_batch_request returns a reference. Only verification is
  // timed here, with no evaluation.
  for (auto _ : state) benchmark::DoNotOptimize(&torvane::batch_format::verify_batch_request(request));
  // Bytes are the serialised request size, so the rate is verification throughput over real buffer
  // bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.size()));
}
BENCHMARK(BM_VerifyBatch100Mixed);

// Nine headers. Accept appears twice with different values, so both values are timed.
const std::vector<std::pair<std::string, std::string>> COMMON_HEADERS = {
    {"Connection", "keep-alive"},
    {"Accept-Encoding", "gzip, deflate, br"},
    {"Accept", "*/*"},
    {"Content-Length", "1234"},
    {"Accept-Language", "en-US,en;q=0.9"},
    {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
    {"Content-Type", "application/json; charset=utf-8"},
    {"Host", "shop.example.com:8443"},
    {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"},
};

// A whole header evaluation that stops at the safety check, per header.
void BM_HeaderFastPathCommon(benchmark::State& state) {
  const std::vector<torvane::RuleId> rules = {torvane::RuleId::SqlInjection, torvane::RuleId::CmdInjection,
                                              torvane::RuleId::PathTraversal, torvane::RuleId::BotBlocker};
  // Called once before timing, so any first-call cost of the rule configurations stays out of the
  // loop.
  torvane::rule_configs();
  for (auto _ : state)
    for (const auto& [name, value] : COMMON_HEADERS)
      benchmark::DoNotOptimize(torvane::check_header(name, value, rules, false));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COMMON_HEADERS.size()));
}
BENCHMARK(BM_HeaderFastPathCommon);

// The same values under a name without a check: traits, binary-data test and the rules run.
void BM_HeaderThroughRules(benchmark::State& state) {
  const std::vector<torvane::RuleId> rules = {torvane::RuleId::SqlInjection, torvane::RuleId::CmdInjection,
                                              torvane::RuleId::PathTraversal, torvane::RuleId::BotBlocker};
  torvane::rule_configs();
  for (auto _ : state)
    for (const auto& header : COMMON_HEADERS)
      benchmark::DoNotOptimize(torvane::check_header("x-custom", header.second + "x", rules, false));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COMMON_HEADERS.size()));
}
BENCHMARK(BM_HeaderThroughRules);

// ---------------------------------------------------------------- long inputs: linear

void BM_HeaderIsSafeLong(benchmark::State& state) {
  // An opened quoted parameter followed by range(0) backslashes and no closing quote. The
  // 15-character prefix is left out of the byte count below.
  const std::string value = "text/plain; a=\"" + std::string(static_cast<std::size_t>(state.range(0)), '\\');
  for (auto _ : state) benchmark::DoNotOptimize(torvane::header_is_safe("content-type", value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
// Lengths are 1000, 10000, 100000 and 1000000, and Complexity fits the times to O(N) over them.
BENCHMARK(BM_HeaderIsSafeLong)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_BotMatcherLong(benchmark::State& state) {
  // The bot blocker's configuration is fetched once, outside the timed loop.
  const torvane::RuleConfig& config = torvane::config_for(torvane::bot_blocker::rule());
  // The phrase is appended whole, so the value can exceed range(0) by less than one phrase, while
  // the byte count uses range(0).
  std::string value;
  while (value.size() < static_cast<std::size_t>(state.range(0))) value += "WebZIWebReapeBlackWido Mozilla ";
  for (auto _ : state) benchmark::DoNotOptimize(torvane::bot_blocker::match_bad_bot(config, value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BotMatcherLong)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

// One long value referenced by many inputs: verification counts every reference, so its cost follows
// the apparent size, which is bounded.
void BM_VerifySharedStrings(benchmark::State& state) {
  flatbuffers::FlatBufferBuilder b;
  // The 4096-byte string is written once, and every entry of refs holds this same offset.
  const auto shared = b.CreateString(std::string(4096, 'a'));
  const std::vector<flatbuffers::Offset<flatbuffers::String>> refs(static_cast<std::size_t>(state.range(0)), shared);
  const std::vector<std::uint64_t> types(refs.size(), PARAMETER_VALUE);
  const auto v = b.CreateVector(refs);
  const auto t = b.CreateVector(types);
  // Keys are passed as 0, so no key vector is written; every type is PARAMETER_VALUE.
  b.Finish(CreateBatchRequest(b, v, 0, t, ALL_RULES));
  const Bytes request(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  for (auto _ : state) benchmark::DoNotOptimize(&torvane::batch_format::verify_batch_request(request));
  // Apparent bytes are N references times 4096. At range 10000 that is 40960000 bytes, far more
  // than the serialised buffer holds.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 4096);
  state.SetComplexityN(state.range(0));
}
// Reference counts are 10, 100, 1000 and 10000.
BENCHMARK(BM_VerifySharedStrings)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

}  // namespace
