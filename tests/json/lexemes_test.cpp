/*
 * Tests the JSON lexer token by token, through each token's debug rendering. Each token carries
 * character positions (start, end) and byte positions (byte_start, byte_end); the two differ once
 * multibyte text comes before the token. Further tests cover where numbers end and show that a
 * string token's content is the raw text between its quotes, with escapes left undecoded. The last
 * test covers how quoted escapes text.
 */
#include "json/lexemes.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvane::json {
namespace {

// Drains the lexer until it returns no token, keeping the first Invalid token and stopping after
// it.
std::vector<std::string> tokens_of(std::string_view text) {
  std::vector<std::string> out;
  Lexer lexer(text);
  while (auto token = lexer.next()) {
    out.push_back(debug_rendering(*token));
    if (token->id == TokenId::Invalid) break;
  }
  return out;
}

TEST(JsonLexer, TokensCarryCharacterAndBytePositions) {
  // "é" is one character of two bytes; U+FEFF (three bytes) between tokens is passed over like a space.
  EXPECT_EQ(tokens_of("{\"\xC3\xA9\":\xEF\xBB\xBF[-1.5e+3,true,\tfalse,null]}"),
            (std::vector<std::string>{
                "Token { id: OpenBrace, start: 0, end: 1, byte_start: 0, byte_end: 1 }",
                "Token { id: String, start: 1, end: 4, byte_start: 1, byte_end: 5 }",
                "Token { id: Colon, start: 4, end: 5, byte_start: 5, byte_end: 6 }",
                "Token { id: OpenBracket, start: 6, end: 7, byte_start: 9, byte_end: 10 }",
                "Token { id: Number, start: 7, end: 14, byte_start: 10, byte_end: 17 }",
                "Token { id: Comma, start: 14, end: 15, byte_start: 17, byte_end: 18 }",
                "Token { id: True, start: 15, end: 19, byte_start: 18, byte_end: 22 }",
                "Token { id: Comma, start: 19, end: 20, byte_start: 22, byte_end: 23 }",
                "Token { id: False, start: 21, end: 26, byte_start: 24, byte_end: 29 }",
                "Token { id: Comma, start: 26, end: 27, byte_start: 29, byte_end: 30 }",
                "Token { id: Null, start: 27, end: 31, byte_start: 30, byte_end: 34 }",
                "Token { id: CloseBracket, start: 31, end: 32, byte_start: 34, byte_end: 35 }",
                "Token { id: CloseBrace, start: 32, end: 33, byte_start: 35, byte_end: 36 }",
            }));
}

TEST(JsonLexer, NumbersEndAtTheFirstCharacterThatCannotContinueThem) {
  // A leading 0 ends its number, so "01" lexes as two numbers; "1e" with no exponent digits is one
  // Invalid token over both characters.
  EXPECT_EQ(tokens_of("01"), (std::vector<std::string>{
                                 "Token { id: Number, start: 0, end: 1, byte_start: 0, byte_end: 1 }",
                                 "Token { id: Number, start: 1, end: 2, byte_start: 1, byte_end: 2 }",
                             }));
  EXPECT_EQ(tokens_of("-0.0E-0"),
            std::vector<std::string>{"Token { id: Number, start: 0, end: 7, byte_start: 0, byte_end: 7 }"});
  EXPECT_EQ(
      tokens_of("1e"),
      std::vector<std::string>{
          "Token { id: Invalid(\"Unexpected end of JSON input\"), start: 0, end: 2, byte_start: 0, byte_end: 2 }"});
}

TEST(JsonLexer, StringContentIsTheRawTextBetweenTheQuotes) {
  const std::string_view text = R"(["\u005f_proto__", "a\"b\\n\/", "\uD800", ""])";
  std::vector<std::string_view> contents;
  Lexer lexer(text);
  while (auto token = lexer.next())
    if (token->id == TokenId::String) contents.push_back(token->content(text));
  EXPECT_EQ(contents, (std::vector<std::string_view>{R"(\u005f_proto__)", R"(a\"b\\n\/)", R"(\uD800)", ""}));
}

TEST(JsonLexer, QuotedEscapesWhatADebugRenderingEscapes) {
  EXPECT_EQ(quoted("a\"b\\c\nd\re\tf"), R"("a\"b\\c\nd\re\tf")");
  EXPECT_EQ(quoted(std::string_view("\x01\x7f\0", 3)), R"("\u{1}\u{7f}\0")");
  EXPECT_EQ(quoted("\xC3\xA9\xC2\x85\xC2\xA0"), "\"\xC3\xA9\\u{85}\xC2\xA0\"");  // C1 controls too
}

}  // namespace
}  // namespace torvane::json
