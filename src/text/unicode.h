// Unicode character properties (Unicode 15.0), from range tables generated at build time.
#pragma once

#include <span>
#include <string_view>

namespace torvane::text {

// An inclusive range of code points.
struct CodePointRange {
  char32_t first;
  char32_t last;
  bool operator==(const CodePointRange&) const = default;
};

// The tables: sorted, disjoint and never adjacent (adjacent ranges are merged).
std::span<const CodePointRange> decimal_digit_ranges();  // General_Category Nd: \d
std::span<const CodePointRange> white_space_ranges();    // White_Space: \s
std::span<const CodePointRange> word_ranges();           // Alphabetic, M, Nd, Pc, Join_Control: \w
std::span<const CodePointRange> alphabetic_ranges();     // Alphabetic
std::span<const CodePointRange> numeric_ranges();        // General_Category Nd, Nl, No

// The Unicode version the tables were generated from, e.g. "15.0".
std::string_view unicode_version();

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c);

bool is_decimal_digit(char32_t c);
bool is_white_space(char32_t c);
bool is_word_char(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

}  // namespace torvane::text
