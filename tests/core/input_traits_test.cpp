/*
 * Checks compute_traits and its character class table: which class bits a short input gets, which
 * bytes end up in the AsciiSet, and when a Referer header name clears the input type. Expected
 * values are whole masks and whole sets, so a bit the code sets beyond those listed fails the
 * case.
 */
#include "core/evaluation/rules/input_traits.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// Each char is cast to unsigned char first, so a byte above 0x7F reaches add as its byte value and
// not as a negative number.
AsciiSet set_of(std::string_view chars) {
  AsciiSet set;
  for (char c : chars) set.add(static_cast<unsigned char>(c));
  return set;
}

TEST(InputTraits, ClassesOfTypicalInputs) {
  struct Case {
    std::string_view text;
    std::uint16_t classes;
  };
  const Case cases[] = {
      {"abc123", CLASS_ALNUM},
      {"a b", CLASS_ALNUM | CLASS_HSPACE | CLASS_NOT_BASE64},
      {"x=1", CLASS_ALNUM | CLASS_SPECIAL | CLASS_SQL | CLASS_MARKUP | CLASS_NOT_BASE64},
      // '=' is in the base64 alphabet; only a '=' before the end flags it.
      {"abc=", CLASS_ALNUM | CLASS_SPECIAL | CLASS_SQL | CLASS_MARKUP},
      {"ab=c", CLASS_ALNUM | CLASS_SPECIAL | CLASS_SQL | CLASS_MARKUP | CLASS_NOT_BASE64},
      {"\xC3\xA9", CLASS_NON_ASCII},
      {"\r\n", CLASS_SPECIAL | CLASS_LINE_BREAK | CLASS_NOT_BASE64},
      {";", CLASS_SPECIAL | CLASS_SHELL | CLASS_SQL | CLASS_MARKUP | CLASS_NOT_BASE64},
      {"-", CLASS_SPECIAL | CLASS_SHELL | CLASS_SQL},
      {"\t\v\f", CLASS_HSPACE | CLASS_NOT_BASE64},
      {"\x7f", CLASS_SPECIAL | CLASS_NOT_BASE64},
      {"", 0},
  };
  // Each comparison covers the full classes mask, so the case fails on any extra bit as well as a
  // missing one.
  for (const Case& c : cases) EXPECT_EQ(compute_traits(c.text, 9).classes, c.classes) << c.text;
}

TEST(InputTraits, AsciiSetHoldsExactlyThePresentBytes) {
  EXPECT_EQ(compute_traits("abc123", 9).ascii_set, set_of("abc123"));
  EXPECT_EQ(compute_traits("\xC3\xA9", 9).ascii_set, AsciiSet{});
  // The explicit length of 4 keeps the leading NUL byte, which a plain C string would treat as the
  // end of the text.
  const InputTraits traits = compute_traits(std::string_view("\0?@\x7f", 4), 9);
  EXPECT_TRUE(traits.ascii_set.contains(0));
  EXPECT_TRUE(traits.ascii_set.contains('?'));  // 63: last bit of the low word
  EXPECT_TRUE(traits.ascii_set.contains('@'));  // 64: first bit of the high word
  EXPECT_TRUE(traits.ascii_set.contains(0x7f));
  EXPECT_FALSE(traits.ascii_set.contains('A'));
  EXPECT_FALSE(traits.ascii_set.contains(0xE9));
}

TEST(InputTraits, RefererHeaderValueCarriesNoInputType) {
  const std::string_view referer = "Referer", referrer = "referrer", upper = "REFERER";
  // The name is compared without regard to case but with exact spelling, so "referrer" keeps type
  // 4. The last case shows that type 9 survives the same name.
  EXPECT_EQ(compute_traits("x", 4, &referer).input_type, 0);
  EXPECT_EQ(compute_traits("x", 4, &upper).input_type, 0);
  EXPECT_EQ(compute_traits("x", 4, &referrer).input_type, 4);
  EXPECT_EQ(compute_traits("x", 4).input_type, 4);
  EXPECT_EQ(compute_traits("x", 9, &referer).input_type, 9);
}

TEST(InputTraits, CharClassTableHasNoNonAsciiBitAndClassSizes) {
  const auto& table = char_class_table();
  int shell = 0, sql = 0, markup = 0, alnum = 0;
  for (unsigned b = 0; b < 128; ++b) {
    EXPECT_EQ(table[b] & CLASS_NON_ASCII, 0);
    // The bits under 0xFE00 (bits 9 through 15) are clear in every ASCII entry.
    EXPECT_EQ(table[b] & 0xFE00, 0);
    shell += (table[b] & CLASS_SHELL) != 0;
    sql += (table[b] & CLASS_SQL) != 0;
    markup += (table[b] & CLASS_MARKUP) != 0;
    alnum += (table[b] & CLASS_ALNUM) != 0;
  }
  // These exact counts pin each class's size, so adding or dropping a character in the table fails
  // here.
  EXPECT_EQ(shell, 9);
  EXPECT_EQ(sql, 13);
  EXPECT_EQ(markup, 10);
  // 62 is 26 upper-case letters, 26 lower-case letters and 10 digits.
  EXPECT_EQ(alnum, 62);
}

}  // namespace
}  // namespace torvane
