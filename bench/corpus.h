// The shared corpus of labelled request inputs, read at run time from ../shared/corpus beside the
// project (or from $QUILLMAR_CORPUS_DIR); the benchmarks that use it skip when it is absent.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// The values of one corpus file (JSON lines), escapes kept as their second character.
inline std::vector<std::string> corpus_values(const char* file) {
  const char* dir = std::getenv("QUILLMAR_CORPUS_DIR");
  std::vector<std::string> values;
  std::ifstream in((dir ? std::string(dir) : std::string(QUILLMAR_SOURCE_DIR) + "/../shared/corpus") + "/" + file);
  std::string line;
  const std::string key = "\"value\": \"";
  while (std::getline(in, line)) {
    const auto at = line.find(key);
    if (at == std::string::npos) continue;
    std::string value;
    for (std::size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    values.push_back(value);
  }
  return values;
}

// evaluate(value) over every value of a corpus file, per iteration.
template <typename Evaluate>
void run_corpus(benchmark::State& state, const char* file, Evaluate&& evaluate) {
  const auto values = corpus_values(file);
  if (values.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state)
    for (const auto& v : values) {
      benchmark::DoNotOptimize(evaluate(v));
      bytes += v.size();
    }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["inputs/s"] =
      benchmark::Counter(static_cast<double>(values.size() * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace bench
