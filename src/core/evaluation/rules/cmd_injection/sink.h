// The command sink check: does a tracked input, placed at a known position inside a shell command,
// reach across a token boundary under POSIX or Windows shell syntax (and so change what runs)?
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/evaluation/rules/token_boundaries.h"

namespace torvane::cmd_injection {

// `command` is valid UTF-8; `input_index` and `input_len` count characters. The POSIX tokenizer is
// asked first and, when its boundaries give no result, the Windows one.
std::optional<SinkResult> check_command(std::string_view command, std::uint32_t input_index, std::uint32_t input_len);

}  // namespace torvane::cmd_injection
