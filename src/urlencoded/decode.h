// The decoder of URL-encoded form bodies: pairs "key=value" joined by "&", "+" for a space and "%"
// escapes of two hexadecimal digits. It never rejects a body: an escape without its two digits
// stays in the text as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvane::urlencoded {

struct Pair {
  std::string key;    // UTF-8
  std::string value;  // UTF-8
};

// The pairs of a body, in order. A pair whose key and value are both empty is left out.
//
// Each escape gives one character of code 0 to 255 (so "%C3%A9" is U+00C3 U+00A9, written as four
// bytes of UTF-8); a decoded character is never interpreted again ("%26" is a literal "&").
// Unescaped characters, non-ASCII ones included, pass through unchanged.
std::vector<Pair> decode(std::string_view body);

}  // namespace torvane::urlencoded
