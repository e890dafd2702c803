#include "text/unicode.h"

#include "text/ascii.h"

#include <algorithm>

namespace torvane::text {

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
  // The first range whose last code point is at or above c.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const CodePointRange& range, char32_t value) { return range.last < value; });
  return it != ranges.end() && it->first <= c;
}

// ASCII answers without a table search; a test checks them against the tables.
bool is_decimal_digit(char32_t c) { return c < 0x80 ? is_ascii_digit(c) : in_ranges(decimal_digit_ranges(), c); }

bool is_white_space(char32_t c) {
  return c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : in_ranges(white_space_ranges(), c);
}

bool is_word_char(char32_t c) {
  return c < 0x80 ? (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') : in_ranges(word_ranges(), c);
}

bool is_alphabetic(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : in_ranges(alphabetic_ranges(), c); }

bool is_numeric(char32_t c) { return c < 0x80 ? is_ascii_digit(c) : in_ranges(numeric_ranges(), c); }

}  // namespace torvane::text
