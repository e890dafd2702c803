// Hostile input at growing lengths (64 KB to 4 MB): each bait of tests/capi/hostile_inputs.h through
// every rule, deeply nested JSON, a 10 MB-class form body, the semantic checks, and a grouped batch
// whose references all name one string. Linear cost shows as a constant time per byte across the
// lengths (bytes_per_second) and as an O(N) fit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/capi/hostile_inputs.h"
#include "batch_generated.h"
#include "quillmar.h"

namespace {

// 65536 and 4194304 bytes. With RangeMultiplier(4) the lengths run 64 KB, 256 KB, 1 MB and 4 MB.
constexpr std::int64_t SMALLEST = 64 << 10, LARGEST = 4 << 20;

// Runs one C-interface evaluation per iteration and frees its results each time. The complexity N
// is the text's actual length, not the requested one.
void evaluate(benchmark::State& state, const std::string& text, std::uint64_t type, std::uint64_t rules) {
  for (auto _ : state) {
    uint64_t count = 0;
    CEvalResult* results = nullptr;
    benchmark::DoNotOptimize(evaluate_input(text.c_str(), type, rules, false, &count, &results));
    free_eval_result(results);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

void BM_Bait(benchmark::State& state, const hostile::Bait* bait) {
  // hostile::build makes the bait's text at the requested length, and the input type and rule mask
  // come from the bait.
  evaluate(state, hostile::build(*bait, static_cast<std::size_t>(state.range(0))), bait->input_type, bait->rules);
}

void BM_NestedJson(benchmark::State& state) {
  // Only brackets, with no inner value: range(0)/2 opening brackets and as many closing, so the
  // text is range(0) bytes for these even lengths.
  const auto depth = static_cast<std::size_t>(state.range(0) / 2);
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  for (auto _ : state) {
    uint64_t count = 0;
    CEvalResult* results = nullptr;
    benchmark::DoNotOptimize(evaluate_json(text.c_str(), 1023, false, &count, &results));
    free_eval_result(results);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedJson)->RangeMultiplier(4)->Range(SMALLEST, LARGEST)->Complexity(benchmark::oN);

void BM_FormBody(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "q=%3Cscript%3E+%26%23x61;&";
  for (auto _ : state) {
    uint64_t count = 0;
    CEvalResult* results = nullptr;
    benchmark::DoNotOptimize(evaluate_urlencoded(text.c_str(), 1023, false, &count, &results));
    free_eval_result(results);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormBody)->RangeMultiplier(4)->Range(SMALLEST, LARGEST)->Complexity(benchmark::oN);

void BM_SemanticChecks(benchmark::State& state) {
  std::string command = "cat /etc/";
  std::string path = "C:";
  while (command.size() < static_cast<std::size_t>(state.range(0))) command += "./'\"${x}";
  while (path.size() < static_cast<std::size_t>(state.range(0))) path += "/a/.././/";
  for (auto _ : state) {
    benchmark::DoNotOptimize(does_command_contain_dangerous_path(command.c_str()));
    benchmark::DoNotOptimize(get_index_of_chained_command(command.c_str()));
    benchmark::DoNotOptimize(does_file_path_bypass_security(path.c_str(), true));
  }
  // The command string is counted twice because two of the three checks read it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (2 * command.size() + path.size())));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SemanticChecks)->RangeMultiplier(4)->Range(SMALLEST, LARGEST)->Complexity(benchmark::oN);

// One 4 KB string named range(0) times: the verification and the evaluation follow the apparent
// size (every reference counted), which a request may hold up to 2^31 bytes of.
void BM_GroupedBatchOfReferences(benchmark::State& state) {
  using namespace quillmar::batch;
  flatbuffers::FlatBufferBuilder b;
  // 4096 bytes plus the 17-character tail makes 4113 in all, the figure used for the byte count
  // below.
  const auto shared = b.CreateString(std::string(4096, 'x') + " ' union select 2");
  // Every reference repeats the same offset, so the request stays small while its apparent size is
  // range(0) × 4113 bytes: 134774784 at 32768.
  const std::vector<flatbuffers::Offset<flatbuffers::String>> references(static_cast<std::size_t>(state.range(0)),
                                                                         shared);
  const std::vector<flatbuffers::Offset<InputGroup>> groups = {CreateInputGroup(b, 9, b.CreateVector(references))};
  b.Finish(CreateGroupedBatchRequest(b, 8, 0, b.CreateVector(groups)));
  for (auto _ : state) {
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    benchmark::DoNotOptimize(evaluate_grouped_batch(b.GetBufferPointer(), b.GetSize(), &size, &buffer));
    free_batch_result(buffer);
  }
  // Reports the real buffer size so it can be set against the apparent size in the byte rate.
  state.counters["request_bytes"] = static_cast<double>(b.GetSize());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0) * 4113));
  state.SetComplexityN(state.range(0));
}
// Reference counts are 64, 512, 4096 and 32768.
BENCHMARK(BM_GroupedBatchOfReferences)->RangeMultiplier(8)->Range(64, 32 << 10)->Complexity(benchmark::oN);

// Registers one benchmark per bait during static initialisation, named BM_Bait/ followed by the
// bait's name and each given a pointer to its bait. The flag exists only to make the lambda run.
[[maybe_unused]] const bool REGISTERED = [] {
  for (const hostile::Bait& bait : hostile::baits())
    benchmark::RegisterBenchmark((std::string("BM_Bait/") + bait.name).c_str(), BM_Bait, &bait)
        ->RangeMultiplier(4)
        ->Range(SMALLEST, LARGEST)
        ->Complexity(benchmark::oN);
  return true;
}();

}  // namespace
