// The breakout characters of the rule: the successive matches of the breakout pattern
// (['"@+]|\.\.|\)\)+|\d;) read by hand, one byte test per position.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::sql_injection {

// The breakout pattern as written in the rule's table; for_each_breakout gives its matches.
inline constexpr std::string_view BREAKOUT = "(['\"@+]|\\.\\.|\\)\\)+|\\d;)";

// Calls f(start, end) for the successive non-overlapping matches of BREAKOUT over valid UTF-8 s,
// left to right, as byte offsets; f returns false to stop. The pattern's branches begin with
// different characters, so at most one of them can match at a position, and the leftmost match
// is the first position where one does: a quote, `@` or `+` alone, two dots, a run of two or more
// closing parentheses (all of it), or a decimal digit (Nd, any script) followed by `;`.
template <typename F>
void for_each_breakout(std::string_view s, F&& f) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t end = 0;  // the end of a match starting at i, or 0
    std::size_t next = i + 1;
    switch (b) {
      case '\'':
      case '"':
      case '@':
      case '+':
        end = i + 1;
        break;
      case '.':
        if (i + 1 < n && s[i + 1] == '.') end = i + 2;
        break;
      case ')':
        if (i + 1 < n && s[i + 1] == ')') {
          end = i + 2;
          while (end < n && s[end] == ')') ++end;
        }
        break;
      default:
        if (b >= '0' && b <= '9') {
          if (i + 1 < n && s[i + 1] == ';') end = i + 2;
        } else if (b >= 0x80) {
          next = i + text::utf8_sequence_length(b);
          if (next < n && s[next] == ';') {
            std::size_t at = i;
            if (text::is_decimal_digit(text::decode_utf8(s, at))) end = next + 1;
          }
        }
        break;
    }
    if (end == 0) {
      i = next;
      continue;
    }
    if (!f(i, end)) return;
    i = end;
  }
}

}  // namespace torvane::sql_injection
