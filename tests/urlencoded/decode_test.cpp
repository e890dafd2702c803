#include "urlencoded/decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvane::urlencoded {
namespace {

// The decoded texts in order: key 0, value 0, key 1, value 1, ...
std::vector<std::string> texts(std::string_view body) {
  std::vector<std::string> out;
  for (const Pair& pair : decode(body)) {
    out.push_back(pair.key);
    out.push_back(pair.value);
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(UrlencodedDecode, Table) {
  struct Case {
    std::string_view body;
    Texts expected;
  };
  const Case cases[] = {
      {"a=1&b=2", {"a", "1", "b", "2"}},
      {"a=b=c", {"a", "b=c"}},
      {"a+b=c%20d", {"a b", "c d"}},
      {"%41=%4a", {"A", "J"}},
      // A decoded character is never interpreted again.
      {"%2B=%26", {"+", "&"}},
      {"%3D%25=%2541", {"=%", "%41"}},
      // An escape without two hexadecimal digits stays as written, the character after it taken literally.
      {"x=%zz", {"x", "%zz"}},
      {"x=%4g", {"x", "%4g"}},
      {"x=%g4", {"x", "%g4"}},
      {"x=%&y=1", {"x", "%&y=1"}},
      {"%=a", {"%=a", ""}},
      {"x=%+", {"x", "%+"}},
      {"x=%4+", {"x", "%4+"}},
      {"%%41", {"%%41", ""}},
      {"%4%41", {"%4%41", ""}},
      {"x=%4", {"x", "%4"}},
      {"x=%", {"x", "%"}},
      {"%", {"%", ""}},
      {"x=%\xC3\xA9", {"x", "%\xC3\xA9"}},
      {"x=%4\xC3\xA9", {"x", "%4\xC3\xA9"}},
      // Pairs: either side may be empty, never both.
      {"a", {"a", ""}},
      {"=1", {"", "1"}},
      {"a=1&", {"a", "1"}},
      {"&a=1", {"a", "1"}},
      {"a=1&&", {"a", "1"}},
      {"a&b", {"a", "", "b", ""}},
      {"", {}},
      {"&&", {}},
      {"=", {}},
      {"&=&", {}},
      {"a=", {"a", ""}},
      {"+=+", {" ", " "}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(c.body), c.expected) << c.body;
}

TEST(UrlencodedDecode, EscapesGiveCodePointsZeroTo255) {
  // Each escape is one character of its code, not a UTF-8 byte: "%C3%A9" is U+00C3 U+00A9.
  EXPECT_EQ(texts("%C3%A9=1"), (Texts{"\xC3\x83\xC2\xA9", "1"}));
  EXPECT_EQ(texts("\xC3\xA9=1"), (Texts{"\xC3\xA9", "1"}));
  EXPECT_EQ(texts("k=%00%7f%7F%80%ff%FF"), (Texts{"k", std::string("\0\x7F\x7F\xC2\x80\xC3\xBF\xC3\xBF", 9)}));

  std::string every_code;
  std::string expected;
  for (unsigned code = 0; code < 256; ++code) {
    static constexpr char HEX[] = "0123456789abcdef";
    every_code += '%';
    every_code += HEX[code >> 4];
    every_code += HEX[code & 15];
    if (code < 0x80) {
      expected += static_cast<char>(code);
    } else {
      expected += static_cast<char>(0xC0 | (code >> 6));
      expected += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  EXPECT_EQ(texts("v=" + every_code), (Texts{"v", expected}));
}

TEST(UrlencodedDecode, LongBodyIsDecodedInOnePass) {
  std::string body;
  for (int i = 0; i < 100000; ++i) body += "k%41=v+%zz&";
  const std::vector<Pair> pairs = decode(body);
  ASSERT_EQ(pairs.size(), 100000u);
  EXPECT_EQ(pairs.back().key, "kA");
  EXPECT_EQ(pairs.back().value, "v %zz");
}

}  // namespace
}  // namespace torvane::urlencoded
