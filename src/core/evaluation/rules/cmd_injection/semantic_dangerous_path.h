// Does a shell command name one of a few sensitive system files, seeing through the simplest
// obfuscations (variable references, quotes, backslashes, repeated slashes, "./" segments)?
#pragma once

#include <span>
#include <string_view>

namespace torvane::cmd_injection {

// `command` is valid UTF-8. A ":" inside "${...}" (a parameter modifier, which can build any text)
// is dangerous by itself.
bool contains_dangerous_path(std::string_view command);

// The clean-up patterns, in the order they are applied, for checks of their semantics.
std::span<const std::string_view> dangerous_path_patterns();

}  // namespace torvane::cmd_injection
