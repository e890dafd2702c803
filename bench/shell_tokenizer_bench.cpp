// Shell tokenizers on long commands, the command sink check on a typical one, and the semantic
// checks on long hostile inputs (each must stay linear).
#include <benchmark/benchmark.h>

#include <string>

#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"
#include "core/evaluation/rules/cmd_injection/semantic_chained_command.h"
#include "core/evaluation/rules/cmd_injection/semantic_dangerous_path.h"
#include "core/evaluation/rules/cmd_injection/sink.h"
#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"
#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"
#include "text/utf8.h"

namespace {

namespace cmd = torvane::cmd_injection;

// Commands as applications build them: options, quoted arguments with spaces and non-ASCII names,
// redirections, pipes, a substitution and a caret-escaped Windows operator.
const std::string REALISTIC_UNIT =
    "convert -resize 800x600 \"/srv/uploads/Jane O'Brien-Müller/photo 1.jpg\" '/tmp/out dir/thumb.png' "
    "2>>/var/log/convert.log | tee -a \"$(date +%F).log\" && echo done ^& exit; ";

std::string repeated(const std::string& unit, std::size_t size) {
  std::string text;
  while (text.size() < size) text += unit;
  return text;
}

using Tokenize = std::vector<std::size_t> (*)(std::string_view);

void tokenize_bench(benchmark::State& state, Tokenize tokenize, const std::string& command) {
  for (auto _ : state) benchmark::DoNotOptimize(tokenize(command));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(command.size()));
}

// range(0): 0 = POSIX, 1 = Windows; range(1): the command's size in bytes.
Tokenize tokenizer(const benchmark::State& state) {
  return state.range(0) == 0 ? cmd::tokenize_bash : cmd::tokenize_windows_shell;
}

void BM_ShellTokenizeRealistic(benchmark::State& state) {
  const std::string command = repeated(REALISTIC_UNIT, static_cast<std::size_t>(state.range(1)));
  tokenize_bench(state, tokenizer(state), command);
}
BENCHMARK(BM_ShellTokenizeRealistic)
    ->ArgsProduct({{0, 1}, {10'000, 1'000'000}})
    ->ArgNames({"windows", "bytes"})
    ->Unit(benchmark::kMicrosecond);

// Hostile shapes: nested substitutions (the POSIX stack grows with each), escaped backticks, carets,
// quotes that never close, and one token per character.
void BM_ShellTokenizeHostile1MB(benchmark::State& state) {
  static const std::string shapes[] = {repeated("$(", 1'000'000), repeated("`\\`", 1'000'000), repeated("^", 1'000'000),
                                       "'" + repeated("a b;", 1'000'000), repeated(";", 1'000'000)};
  tokenize_bench(state, tokenizer(state), shapes[state.range(1)]);
}
BENCHMARK(BM_ShellTokenizeHostile1MB)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->ArgNames({"windows", "shape"})
    ->Unit(benchmark::kMillisecond);

// The sink check stops at the input's end: a tracked input early in a long command costs little.
void BM_CheckCommandShort(benchmark::State& state) {
  const std::string command = "ping -c 1 127.0.0.1; whoami";
  for (auto _ : state) benchmark::DoNotOptimize(cmd::check_command(command, 10, 17));
}
BENCHMARK(BM_CheckCommandShort);

// An input that is the command's last character: both tokenizers run over the whole command.
void BM_CheckCommandBothSyntaxes1MB(benchmark::State& state) {
  static const std::string command = repeated(REALISTIC_UNIT, 1'000'000);
  const auto last = static_cast<std::uint32_t>(torvane::text::char_count(command) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(cmd::check_command(command, last, 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(command.size()));
}
BENCHMARK(BM_CheckCommandBothSyntaxes1MB)->Unit(benchmark::kMillisecond);

void BM_ChainedCommandHostile1MB(benchmark::State& state) {
  static const std::string shapes[] = {"\"" + repeated("$((\n\\\"a", 1'000'000), repeated("a #x\\", 1'000'000)};
  const std::string& command = shapes[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(cmd::index_of_chaining(command));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(command.size()));
}
BENCHMARK(BM_ChainedCommandHostile1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DangerousPathHostile1MB(benchmark::State& state) {
  static const std::string shapes[] = {repeated("/././/'\\$A${B}", 1'000'000), repeated("/.x", 1'000'000)};
  const std::string& command = shapes[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(cmd::contains_dangerous_path(command));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(command.size()));
}
BENCHMARK(BM_DangerousPathHostile1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A path full of "../" after long names: every parent reference removes a segment while the name
// after the last separator stays.
void BM_NormalizePathHostile(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string path = repeated("a/", n) + std::string(n, 'N') + "." + repeated("../", 3 * n);
  for (auto _ : state) benchmark::DoNotOptimize(torvane::path_traversal::normalize_path(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(path.size()));
}
BENCHMARK(BM_NormalizePathHostile)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
