#include "core/evaluation/rules/cmd_injection/sink.h"

#include "core/agent_config/logging.h"
#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"
#include "core/evaluation/rules/cmd_injection/shell_text.h"
#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"

namespace torvane::cmd_injection {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::rules::cmd_injection";

// The first boundary strictly inside [start, end) and the one before it; past the end of the input
// nothing can qualify, so the rest is not tokenized.
std::optional<SinkResult> find_overrun(ForEachBoundary tokenizer, std::string_view command, std::uint64_t start,
                                       std::uint64_t end) {
  OverrunWalk walk(start, end);
  tokenizer(command, [&walk](std::size_t boundary) { return walk.visit(boundary); });
  return walk.result();
}

}  // namespace

std::optional<SinkResult> check_command(std::string_view command, std::uint32_t input_index, std::uint32_t input_len) {
  const std::uint64_t start = input_index;
  const std::uint64_t end = std::uint64_t{input_index} + input_len;
  if (auto posix = find_overrun(for_each_bash_boundary, command, start, end)) return posix;
  const std::optional<SinkResult> result = find_overrun(for_each_windows_shell_boundary, command, start, end);
  // The command carries request values: the line shows only its beginning, as for any request value.
  LOG_DEBUG("check_command - result: {}. input_index: {}. input_len: {}. command: {}",
            debug_form(result, "CmdiSinkResult"), input_index, input_len, logging::loggable_value(command));
  return result;
}

}  // namespace torvane::cmd_injection
