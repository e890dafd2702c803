#include "core/is_safe_checkers/binary_data.h"

#include <gtest/gtest.h>

#include "core/evaluation/rules/input_traits.h"

namespace torvane {
namespace {

bool binary(const std::string& s) { return is_binary_data(s, compute_traits(s, 9).classes); }

std::string repeat(std::string_view unit, std::size_t length) {
  std::string s;
  while (s.size() < length) s += unit;
  s.resize(length);
  return s;
}

std::string base64_text(std::size_t n) { return repeat("QUJDRGVmZ2g0Mj+/", n); }

TEST(BinaryData, LengthAndBase64Alphabet) {
  EXPECT_FALSE(binary(std::string(4095, 'A')));
  EXPECT_TRUE(binary(std::string(4096, 'A')));
  EXPECT_FALSE(binary(repeat("a b", 4096)));         // whitespace
  EXPECT_FALSE(binary(repeat("ab=cd", 4100)));       // inner '=' flags it, nothing else decides
  EXPECT_TRUE(binary(repeat("ab-_+/", 4096) + "=="));  // padding at the end keeps the alphabet
}

TEST(BinaryData, DataUris) {
  const std::string payload = base64_text(5000);
  std::string late_bang = "data:image/png;base64," + payload;
  late_bang[22 + 300] = '!';
  EXPECT_TRUE(binary(late_bang));  // only the first 256 payload bytes count
  std::string early_bang = "data:image/png;base64," + payload;
  early_bang[22 + 255] = '!';
  EXPECT_FALSE(binary(early_bang));
  EXPECT_TRUE(binary("data:;base64," + payload));
  EXPECT_TRUE(binary("data:text/plain;charset=utf-8;base64," + payload));
  // Line breaks decide "not binary" before the data URI is looked at.
  EXPECT_FALSE(binary("data:image/png;base64," + repeat("QUJD\r\n", 5000)));
  for (const char* header : {"data:image/p?g;base64,", "data:image;base64,", "data:/png;base64,", "data:a/b/c;base64,",
                             "data:image/png;base32,", "DATA:image/png;base64,", "data:image/png,"})
    EXPECT_FALSE(binary(header + payload)) << header;
  // The comma must lie within the first 256 bytes after "data:".
  EXPECT_FALSE(binary("data:image/png" + std::string(250, 'x') + ";base64," + payload));
}

TEST(BinaryData, HexPrefixAndPercentEscapes) {
  EXPECT_TRUE(binary(repeat("0123456789abcdefABCDEF", 64) + "%" + std::string(5000, 'z')));
  EXPECT_FALSE(binary(repeat("0123456789abcdef", 63) + "g%" + std::string(5000, 'z')));
  auto escapes = [](int count, std::string_view escape) {
    std::string s;
    for (int i = 0; i < count; ++i) s += escape;
    return s + "#" + std::string(5000 - s.size(), 'z');
  };
  EXPECT_TRUE(binary(escapes(22, "%00")));   // 66 > 64
  EXPECT_FALSE(binary(escapes(21, "%00")));  // 63
  EXPECT_FALSE(binary(escapes(40, "%41")));  // printable bytes do not count
  EXPECT_TRUE(binary(escapes(22, "%Ff")));
  std::string late = std::string(200, 'z') + escapes(30, "%7f");
  EXPECT_FALSE(binary(late));  // only the 18 escapes starting at 200..251 lie in the window
  // The last escape that counts starts at byte 253 (its two digits end at 255).
  auto with_last_escape_at = [](std::size_t position) {
    std::string s;
    for (int i = 0; i < 21; ++i) s += "%00";
    s += std::string(position - s.size(), 'z') + "%00#";
    return s + std::string(5000, 'z');
  };
  EXPECT_TRUE(binary(with_last_escape_at(253)));
  EXPECT_FALSE(binary(with_last_escape_at(254)));
}

TEST(BinaryData, MultiByteCharacterAtTheWindowEdge) {
  // Byte 261 (the 257th after "data:") is inside a two-byte character: no special treatment.
  std::string s = "data:" + std::string(255, 'a') + "\xC3\xA9" + std::string(5000, 'b');
  EXPECT_FALSE(binary(s));
}

}  // namespace
}  // namespace torvane
