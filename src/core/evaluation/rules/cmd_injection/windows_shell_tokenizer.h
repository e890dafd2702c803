// The Windows command interpreter's tokenizer for the command sink check: where each token of a
// command line begins. It knows double quotes, carets and operators; no single quotes, no backslash
// escapes and no substitutions.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/token_boundaries.h"

namespace torvane::cmd_injection {

// Ascending character indices of the first character of every token of a UTF-8 command. One pass
// with at most two characters of lookahead.
std::vector<std::size_t> tokenize_windows_shell(std::string_view command);

// The same boundaries, handed to `visit` in ascending order until it returns false.
void for_each_windows_shell_boundary(std::string_view command, BoundaryVisitor visit);

}  // namespace torvane::cmd_injection
