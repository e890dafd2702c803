// HTML unescaping: numeric character references and a small set of named references, in one pass
// (a character produced by decoding is never decoded again).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::reflected_xss {

// The text with every recognised reference decoded, or nothing when none was (then nothing is
// allocated).
std::optional<std::string> html_unescape(std::string_view text);

}  // namespace torvane::reflected_xss
