// The POSIX shell tokenizer of the command sink check: cuts a command line into tokens only as far
// as needed to know where each token begins. It neither classifies tokens nor runs anything.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/token_boundaries.h"

namespace torvane::cmd_injection {

// Ascending character indices of the first character of every token of a UTF-8 command. One pass
// with at most two characters of lookahead: linear in the command's length whatever it holds.
std::vector<std::size_t> tokenize_bash(std::string_view command);

// The same boundaries, handed to `visit` in ascending order until it returns false.
void for_each_bash_boundary(std::string_view command, BoundaryVisitor visit);

}  // namespace torvane::cmd_injection
