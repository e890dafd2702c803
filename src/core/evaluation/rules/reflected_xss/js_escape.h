// JavaScript unescaping: hexadecimal and Unicode escapes of the lowercase ASCII letters back into
// the letters, so that `\u0061lert` reads as `alert`. Nothing else is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::reflected_xss {

// The text with every recognised escape decoded, or nothing when none was (then nothing is
// allocated). Recognised, with h1 h2 two hexadecimal digits naming a byte from 0x61 to 0x7A:
// `\x` h1 h2, `\u00` h1 h2 and `\u{` zeros h1 h2 `}`.
std::optional<std::string> js_unescape(std::string_view text);

}  // namespace torvane::reflected_xss
