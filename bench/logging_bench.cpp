// What a logging statement costs: filtered out (one relaxed load and one comparison, nothing
// formatted) against an empty loop, and written to a log file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "core/agent_config/logger.h"

namespace {

using torvane::logging::Level;

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::input";

const std::string INPUT = "' union select password from users where name = 'admin' --";

void set_filter(Level level) { torvane::logging::LEVEL_FILTER.store(static_cast<std::uint8_t>(level)); }

// Installs the process's logger once, on a file in a fresh temporary directory. The file is unlinked
// at once: the writes cost the same, and nothing is left behind.
void install_logger_once() {
  static const bool installed = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    const std::filesystem::path directory = ::mkdtemp(pattern.data());
    auto created = torvane::logging::create_logger(true, Level::Trace, directory.string());
    if (std::holds_alternative<torvane::Failure>(created)) std::abort();
    std::filesystem::remove_all(directory);
    return true;
  }();
  (void)installed;
}

void BM_EmptyLoop(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_EmptyLoop);

void BM_FilteredOutDebugStatement(benchmark::State& state) {
  set_filter(Level::Warn);
  const std::string_view rule = "sql-injection", type = "ParameterValue";
  for (auto _ : state) {
    LOG_DEBUG("{} - evaluated '{}'. score: {}. prefer_worth_watching: {}. input: {}", rule, type, 90.0, false,
              torvane::logging::loggable_value(INPUT));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilteredOutDebugStatement);

void BM_DebugLineToFile(benchmark::State& state) {
  if (state.thread_index() == 0) install_logger_once();
  set_filter(Level::Debug);
  const std::string_view rule = "sql-injection", type = "ParameterValue";
  for (auto _ : state)
    LOG_DEBUG("{} - evaluated '{}'. score: {}. prefer_worth_watching: {}. input: {}", rule, type, 90.0, false,
              torvane::logging::loggable_value(INPUT));
  if (state.thread_index() == 0) set_filter(Level::Off);
}
BENCHMARK(BM_DebugLineToFile)->Threads(1)->Threads(2);

}  // namespace
