// Where, if anywhere, does a shell command chain a further command: the first character, outside
// quotes and comments, that separates, redirects, pipes or substitutes a command?
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvane::cmd_injection {

// The character (Unicode scalar value) index of the first chaining character of a UTF-8 command, or
// nothing when there is none.
std::optional<std::size_t> index_of_chaining(std::string_view command);

}  // namespace torvane::cmd_injection
