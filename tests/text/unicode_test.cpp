/*
 * Checks the property tables and their queries against each other and against known characters.
 * Each Property row pairs a table accessor with the query that should answer from it, so the
 * ordering test and the ASCII cross-check cover every property in one loop. The other two tests
 * pin single characters, and the whole white-space table, to fixed answers.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <functional>

namespace torvane::text {
namespace {

// A label for failure messages, the function returning that property's ranges, and the
// per-character query that must agree with them.
struct Property {
  const char* name;
  std::span<const CodePointRange> (*ranges)();
  bool (*query)(char32_t);
};

// A row added here is covered by both the ordering test and the ASCII agreement test.
const Property PROPERTIES[] = {
    {"decimal digit", decimal_digit_ranges, is_decimal_digit},
    {"white space", white_space_ranges, is_white_space},
    {"word", word_ranges, is_word_char},
    {"alphabetic", alphabetic_ranges, is_alphabetic},
    {"numeric", numeric_ranges, is_numeric},
};

// Each table must be nonempty, and each range must have first <= last and last <= 0x10FFFF. Each
// range must also start at least two past the previous end, so touching ranges such as {0x41,0x5A}
// then {0x5B,0x60} fail as unmerged.
TEST(Unicode, TablesAreSortedDisjointAndMerged) {
  EXPECT_EQ(unicode_version(), "15.0");
  for (const Property& p : PROPERTIES) {
    const auto ranges = p.ranges();
    ASSERT_FALSE(ranges.empty()) << p.name;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LE(ranges[i].first, ranges[i].last) << p.name;
      EXPECT_LE(ranges[i].last, 0x10FFFFu) << p.name;
      if (i > 0) {
        // The + 1 rejects adjacent ranges as well as overlapping ones, so each run of code points
        // appears as a single range.
        EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << p.name << " at " << i;
      }
    }
  }
}

// The queries answer ASCII without the tables; both must agree.
TEST(Unicode, AsciiShortcutsAgreeWithTheTables) {
  // Every code point below 0x80 goes through both the query and in_ranges on the table, so a
  // shortcut that disagrees fails for that exact code point.
  for (const Property& p : PROPERTIES)
    for (char32_t c = 0; c < 0x80; ++c)
      EXPECT_EQ(p.query(c), in_ranges(p.ranges(), c)) << p.name << " " << static_cast<unsigned>(c);
}

// The rows pick characters on which the five answers differ. For example, a decimal digit is also
// word and numeric but not alphabetic, while a No character is numeric only.
TEST(Unicode, CharactersThatTellThePropertiesApart) {
  struct Case {
    char32_t c;
    bool digit, space, word, alphabetic, numeric;
  };
  const Case cases[] = {
      {U'7', true, false, true, false, true},
      {U'\u0663', true, false, true, false, true},    // Arabic-Indic three: Nd
      {U'\u00bd', false, false, false, false, true},  // one half: No
      {U'\u2163', false, false, true, true, true},    // Roman numeral four: Nl, Alphabetic
      {U'\u2460', false, false, false, false, true},  // circled one: No
      {U'_', false, false, true, false, false},
      {U'\u203f', false, false, true, false, false},  // undertie: Pc
      {U'\u200d', false, false, true, false, false},  // zero width joiner: Join_Control
      {U'\u0301', false, false, true, false, false},  // combining acute: Mn
      {U'\u0345', false, false, true, true, false},   // combining ypogegrammeni: Mn and Alphabetic
      {U'\u212a', false, false, true, true, false},   // Kelvin sign
      {U'\u00a0', false, true, false, false, false},
      {U'\u0085', false, true, false, false, false},
      {U'\u3000', false, true, false, false, false},
      {U'\u200b', false, false, false, false, false},  // zero width space: not White_Space
      {U'\ufeff', false, false, false, false, false},
      {U'\U0001F642', false, false, false, false, false},
      {U'\U00011F50', true, false, true, false, true},  // Kawi digit zero, new in Unicode 15.0
  };
  for (const Case& c : cases) {
    // Printed in hex, so a failure names the code point.
    EXPECT_EQ(is_decimal_digit(c.c), c.digit) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_white_space(c.c), c.space) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_word_char(c.c), c.word) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << static_cast<unsigned>(c.c);
  }
}

// Compares the whole table by value, so an extra, missing or split range fails even if no single
// answer changes.
TEST(Unicode, WhiteSpaceIsExactlyTheListedCharacters) {
  const std::vector<CodePointRange> expected = {{0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
                                                {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                                                {0x205F, 0x205F}, {0x3000, 0x3000}};
  const auto ranges = white_space_ranges();
  EXPECT_EQ(std::vector<CodePointRange>(ranges.begin(), ranges.end()), expected);
}

}  // namespace
}  // namespace torvane::text
