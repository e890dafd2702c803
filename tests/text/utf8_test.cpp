/*
 * Tests the UTF-8 helpers. Validation must report where a bad sequence starts and how many bytes
 * it spans. The counting, prefix, decoding and encoding functions must agree on one string of
 * mixed widths.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace torvane::text {
namespace {

TEST(Utf8, ValidationErrorsNameTheirPositionAndLength) {
  struct Case {
    std::string_view bytes;
    std::string_view error;  // empty: valid
  };
  // A sequence cut off by the end of the input reports only its start. A lead byte followed by a
  // byte that cannot continue it reports how many bytes came before that byte: a three-byte lead,
  // one continuation and then 'x' gives 2 bytes.
  const Case cases[] = {
      {"", ""},
      {"plain ascii text that is longer than eight bytes", ""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},        // 2-, 3- and 4-byte sequences
      {"\xF4\x8F\xBF\xBF", ""},                            // U+10FFFF
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
      {"a\xFF" "b", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},   // overlong lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"12345678\xC3(", "invalid utf-8 sequence of 1 bytes from index 8"},  // after the 8-byte fast path
  };
  for (const Case& c : cases) {
    const auto error = validate_utf8(c.bytes);
    // A null result means valid and is compared as the empty string, so both outcomes share one
    // expectation; PrintToString shows the raw bytes of the failing case.
    EXPECT_EQ(error ? error->describe() : "", c.error) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, CharacterPositions) {
  // Characters of one, two, three and four bytes start at byte offsets 0, 1, 3, 6 and 10, which
  // gives 11 bytes in total.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(char_count(text), 5u);
  EXPECT_EQ(prefix_bytes_for_chars(text, 0), 0u);
  EXPECT_EQ(prefix_bytes_for_chars(text, 2), 3u);
  EXPECT_EQ(prefix_bytes_for_chars(text, 4), 10u);
  EXPECT_EQ(prefix_bytes_for_chars(text, 5), text.size());
  // Asking for more characters than the text holds returns the whole length instead of failing.
  EXPECT_EQ(prefix_bytes_for_chars(text, 64), text.size());
  // decode_utf8 reads the character at i and moves i past it: from 1 to 3, then 6, then 10.
  std::size_t i = 1;
  EXPECT_EQ(decode_utf8(text, i), U'\u00e9');
  EXPECT_EQ(decode_utf8(text, i), U'\u20ac');
  EXPECT_EQ(decode_utf8(text, i), U'\U0001F600');
  EXPECT_EQ(i, 10u);
  std::string encoded;
  // Encoding the same five code points must rebuild exactly the bytes that were decoded.
  for (char32_t c : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600', U'z'}) append_utf8(encoded, c);
  EXPECT_EQ(encoded, text);
}

}  // namespace
}  // namespace torvane::text
