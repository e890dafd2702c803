/*
 * Tests the JSON parser, which lexes the text and calls back with each object key and each string
 * value in document order. It returns an optional ParseError whose details hold the message, and
 * numbers, booleans and null reach no callback. Tests pin the grammar and lexer messages and show
 * that the first error in the stream wins. They also show that strings reported before an error
 * stay reported, that callback exceptions pass through, how invalid UTF-8 is handled, and that
 * nesting depth is unbounded.
 */
#include "json/parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace torvane::json {
namespace {

using Seen = std::vector<std::pair<StringRole, std::string>>;

struct Outcome {
  Seen seen;
  std::optional<std::string> error;
};

// Records each callback as a role and an owned copy of the token's content, then keeps the error
// details if parse returned one.
Outcome parse_text(std::string_view text) {
  Outcome outcome;
  const auto error = parse(text, [&](const Token& token, StringRole role) {
    outcome.seen.emplace_back(role, std::string(token.content(text)));
  });
  if (error) outcome.error = error->details;
  return outcome;
}

std::optional<std::string> error_of(std::string_view text) { return parse_text(text).error; }

constexpr StringRole KEY = StringRole::Key;
constexpr StringRole VALUE = StringRole::Value;

TEST(JsonParser, ReportsKeysAndStringValuesInDocumentOrder) {
  // Only "a" and "x" are reported; 1, true and null are values but not strings.
  const Outcome flat = parse_text(R"({"a":[1,true,null,"x"]})");
  EXPECT_FALSE(flat.error);
  EXPECT_EQ(flat.seen, (Seen{{KEY, "a"}, {VALUE, "x"}}));

  // A key is reported before anything in its value; k6 holds an empty array and so adds only its
  // key.
  const Outcome nested = parse_text(R"({"k1":{"k2":"v2","k3":["v3",{"k4":"v4"}]},"k5":"v5","k6":[]})");
  EXPECT_FALSE(nested.error);
  EXPECT_EQ(nested.seen, (Seen{{KEY, "k1"},
                               {KEY, "k2"},
                               {VALUE, "v2"},
                               {KEY, "k3"},
                               {VALUE, "v3"},
                               {KEY, "k4"},
                               {VALUE, "v4"},
                               {KEY, "k5"},
                               {VALUE, "v5"},
                               {KEY, "k6"}}));
}

TEST(JsonParser, AcceptsEveryKindOfTopLevelValue) {
  for (const std::string_view text : {"1", "-0.5e7", "\"s\"", "true", "false", "null", "{}", "[]", " [ ] ",
                                      "\xEF\xBB\xBF{\xEF\xBB\xBF}\xEF\xBB\xBF", "\"\\uD800\"", "\"\\uDFFF\\u0000\""})
    EXPECT_EQ(error_of(text), std::nullopt) << text;
  // A top-level string is reported with the value role.
  EXPECT_EQ(parse_text("\"s\"").seen, (Seen{{VALUE, "s"}}));
}

TEST(JsonParser, ErrorMessages) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Lexer positions count characters from 1 and include the offending one: in "[\"é\",x]" the x is
  // the sixth character, so position 6, though it is the seventh byte.
  const Case cases[] = {
      // Nothing at all.
      {"", "unexpected end of input"},
      {" \t\r\n", "unexpected end of input"},
      {"\xEF\xBB\xBF", "unexpected end of input"},
      // The parser's grammar.
      {R"({"a":1,})", "missing key"},
      {"[1,]", "unexpected @ ExpectAtom"},
      {"]", "unexpected @ ExpectAtom"},
      {R"({"a":})", "unexpected @ ExpectAtom"},
      {R"({"a" 1})", "missing colon"},
      {"{1:2}", "key or close brace required"},
      {"{,}", "key or close brace required"},
      {"[1 2]", "expected comma or right bracket"},
      {"[1}", "expected comma or right bracket"},
      {R"({"a":1 "b":2})", "expected comma or right brace"},
      {R"({"a":1])", "expected comma or right brace"},
      {"{", "unpaired braces/brackets"},
      {"[", "unpaired braces/brackets"},
      {R"({"a")", "unpaired braces/brackets"},
      {R"({"a":1,)", "unpaired braces/brackets"},
      {"[1", "final state is not ExpectNothing"},
      {R"({"a":1)", "final state is not ExpectNothing"},
      {R"({"a":)", "final state is not ExpectNothing"},
      {"[[]", "final state is not ExpectNothing"},
      // A second value after a complete one: the token's debug rendering.
      {"1,", "Token { id: Comma, start: 1, end: 2, byte_start: 1, byte_end: 2 }"},
      {"01", "Token { id: Number, start: 1, end: 2, byte_start: 1, byte_end: 2 }"},
      {"{\"a\":1}}", "Token { id: CloseBrace, start: 7, end: 8, byte_start: 7, byte_end: 8 }"},
      {"\"\xC3\xA9\" \"x\"", "Token { id: String, start: 4, end: 7, byte_start: 5, byte_end: 8 }"},
      // The lexer's messages; positions count characters up to and including the offending one.
      {"{}x", "Unexpected token x in JSON at position 3"},
      {"[\"\xC3\xA9\",x]", "Unexpected token x in JSON at position 6"},
      {"\xEF\xBB\xBFx", "Unexpected token x in JSON at position 2"},
      {"\xC3\xA9", "Unexpected token \xC3\xA9 in JSON at position 1"},
      {"[\xF0\x9F\x98\x80]", "Unexpected token \xF0\x9F\x98\x80 in JSON at position 2"},
      {"'a'", "Unexpected token ' in JSON at position 1"},
      {"\"a\nb\"", "Unexpected token \n in JSON at position 3"},
      {"\"\xC3\xA9\x01\"", "Unexpected token \x01 in JSON at position 3"},
      {"\"\t\"", "Unexpected token \t in JSON at position 2"},
      {R"("\q")", "Unexpected token q in JSON at position 3"},
      {R"("\U0041")", "Unexpected token U in JSON at position 3"},
      {R"("\u12G4")", "Invalid Unicode escape sequence"},
      {R"("\u123G")", "Invalid Unicode escape sequence"},
      {R"("\u12")", "Invalid Unicode escape sequence"},
      {"-x", "Unexpected token x in JSON at position 2"},
      {"1.x", "Unexpected token x in JSON at position 3"},
      {"1ex", "Unexpected token x in JSON at position 3"},
      {"[1.]", "Unexpected token ] in JSON at position 4"},
      {"+1", "Unexpected token + in JSON at position 1"},
      {"trux", "Unexpected token x in JSON at position 4"},
      {"True", "Unexpected token T in JSON at position 1"},
      {"nul!", "Unexpected token ! in JSON at position 4"},
      {"tr\"", "Unexpected token \" in JSON at position 3"},
      // Truncated texts.
      {"\"abc", "Unexpected end of JSON input"},
      {"tru", "Unexpected end of JSON input"},
      {"[fals", "Unexpected end of JSON input"},
      {"-", "Unexpected end of JSON input"},
      {"1.", "Unexpected end of JSON input"},
      {"1E", "Unexpected end of JSON input"},
      {"1e-", "Unexpected end of JSON input"},
      {R"(["\)", "Unexpected end of JSON input"},
      {R"(["\u12)", "Unexpected end of JSON input"},
      {R"({"a":"b)", "Unexpected end of JSON input"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonParser, ErrorsComeInStreamOrder) {
  // The comma is refused before the lexer ever reads the bad character after it.
  EXPECT_EQ(error_of("1,x"), "Token { id: Comma, start: 1, end: 2, byte_start: 1, byte_end: 2 }");
  EXPECT_EQ(error_of("[1 2 x"), "expected comma or right bracket");
}

TEST(JsonParser, StringsSeenBeforeAnErrorStayReported) {
  // The error at the closing brace after the last comma comes after a, b and c were passed to the
  // callback.
  const Outcome outcome = parse_text(R"(["a",{"b":"c"},})");
  EXPECT_EQ(outcome.error, "unexpected @ ExpectAtom");
  EXPECT_EQ(outcome.seen, (Seen{{VALUE, "a"}, {KEY, "b"}, {VALUE, "c"}}));
}

TEST(JsonParser, CallbackFailuresPropagate) {
  // An exception thrown by the callback leaves parse unchanged, not turned into a ParseError.
  const auto failing = [](const Token&, StringRole) { throw std::runtime_error("stop"); };
  EXPECT_THROW(parse(R"(["a"])", failing), std::runtime_error);
}

TEST(JsonParser, InvalidUtf8IsHandledSafely) {
  // The exports reject such text; the parser itself neither crashes nor reads past the text.
  EXPECT_EQ(error_of("[\xFF]"), "Unexpected token \xEF\xBF\xBD in JSON at position 2");
  EXPECT_EQ(error_of("\xC3"), "Unexpected token \xEF\xBF\xBD in JSON at position 1");
  EXPECT_EQ(error_of("\"\xC3"), "Unexpected end of JSON input");
  EXPECT_EQ(parse_text("[\"\xFF\xFE\"]").seen, (Seen{{VALUE, "\xFF\xFE"}}));
}

TEST(JsonParser, NestingHasNoLimit) {
  // A million nested arrays parse without error; unclosed ones end in the wrong final state, while
  // a second { where a key belongs is refused at once.
  constexpr std::size_t DEPTH = 1'000'000;
  const std::string arrays = std::string(DEPTH, '[') + std::string(DEPTH, ']');
  EXPECT_EQ(error_of(arrays), std::nullopt);
  EXPECT_EQ(error_of(std::string(DEPTH, '[')), "final state is not ExpectNothing");
  EXPECT_EQ(error_of(std::string(DEPTH, '{')), "key or close brace required");

  std::string objects;
  for (std::size_t i = 0; i < DEPTH; ++i) objects += "{\"k\":";
  EXPECT_EQ(error_of(objects), "final state is not ExpectNothing");
  objects += "\"v\"" + std::string(DEPTH, '}');
  // DEPTH keys "k" plus the innermost value "v" give DEPTH + 1 reports, the last being v.
  const Outcome outcome = parse_text(objects);
  EXPECT_FALSE(outcome.error);
  ASSERT_EQ(outcome.seen.size(), DEPTH + 1);
  EXPECT_EQ(outcome.seen.back(), (std::pair<StringRole, std::string>{VALUE, "v"}));
}

TEST(JsonParser, ErrorDebugRenderingEscapesTheMessage) {
  // details is rendered as a quoted string, so a newline or a double quote in the message is
  // escaped.
  EXPECT_EQ(debug_rendering(ParseError{"missing key"}), R"(ParseError { details: "missing key" })");
  EXPECT_EQ(debug_rendering(ParseError{"Unexpected token \n in JSON at position 3"}),
            R"(ParseError { details: "Unexpected token \n in JSON at position 3" })");
  EXPECT_EQ(debug_rendering(ParseError{"Unexpected token \" in JSON at position 3"}),
            R"(ParseError { details: "Unexpected token \" in JSON at position 3" })");
}

}  // namespace
}  // namespace torvane::json
