#include "core/agent_config/logging.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::logging {
namespace {

static constexpr std::string_view LOG_TARGET = "torvane::tests::logging";

std::string repeat(std::string_view unit, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += unit;
  return s;
}

TEST(LevelNames, ParsedWithoutRegardToCase) {
  const struct {
    std::string_view text;
    std::optional<Level> level;
  } cases[] = {
      {"error", Level::Error}, {"WARN", Level::Warn}, {"Info", Level::Info}, {"dEbUg", Level::Debug},
      {"TRACE", Level::Trace}, {"off", std::nullopt}, {"OFF", std::nullopt}, {"", std::nullopt},
      {"warning", std::nullopt}, {" info", std::nullopt}, {"trace\n", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_level_name(c.text), c.level) << '"' << c.text << '"';
}

TEST(LevelNames, SpecificationAlsoTakesOffAndEmpty) {
  EXPECT_EQ(parse_specification(""), Level::Off);
  EXPECT_EQ(parse_specification("off"), Level::Off);
  EXPECT_EQ(parse_specification("Off"), Level::Off);
  EXPECT_EQ(parse_specification("debug"), Level::Debug);
  EXPECT_EQ(parse_specification("TRACE"), Level::Trace);
  EXPECT_EQ(parse_specification("verbose"), std::nullopt);
  EXPECT_EQ(parse_specification("of"), std::nullopt);
  EXPECT_EQ(parse_specification(" "), std::nullopt);
}

TEST(LoggableValue, CutsToTheFirst128Characters) {
  EXPECT_EQ(loggable_value("short"), "short");
  EXPECT_EQ(loggable_value(""), "");
  EXPECT_EQ(loggable_value(repeat("a", 128)), repeat("a", 128));
  EXPECT_EQ(loggable_value(repeat("a", 129)), repeat("a", 128));
  // Characters, not bytes: two-, three- and four-byte characters are never split.
  EXPECT_EQ(loggable_value(repeat("é", 200)), repeat("é", 128));
  EXPECT_EQ(loggable_value(repeat("€", 129)), repeat("€", 128));
  EXPECT_EQ(loggable_value(repeat("a", 127) + "😀tail"), repeat("a", 127) + "😀");
}

TEST(LoggableValue, MasksCredentials) {
  const std::string secret = "Bearer abc.def.ghi";
  for (std::string_view header : {"authorization", "Authorization", "PROXY-AUTHORIZATION", "cookie", "Set-Cookie"})
    EXPECT_EQ(loggable_value(secret, 4, header), "<redacted: 18 bytes>") << header;
  // Cookie values are masked whatever header they came with; the size is in bytes.
  EXPECT_EQ(loggable_value("séssion", 2), "<redacted: 8 bytes>");
  EXPECT_EQ(loggable_value(repeat("x", 500), 2), "<redacted: 500 bytes>");
  // Names that only resemble a credential header are printed.
  for (std::string_view header : {"x-authorization", "cookies", "authorization ", "set-cookie2", ""})
    EXPECT_EQ(loggable_value("visible", 4, header), "visible") << header;
  EXPECT_EQ(loggable_value("visible", 1), "visible");  // a cookie's name is no secret
}

TEST(LoggableValue, EscapesControlCharactersSoAValueCannotForgeALine) {
  const std::string forged = "x\n2025-01-01 00:00:00.000 ERROR [quillmar_c::panic_error:1] forged";
  EXPECT_EQ(loggable_value(forged), "x\\n2025-01-01 00:00:00.000 ERROR [quillmar_c::panic_error:1] forged");
  EXPECT_EQ(loggable_value("a\r\tb\x1b[31mc\x7f"), "a\\r\\tb\\x1b[31mc\\x7f");
  EXPECT_EQ(loggable_value(std::string("nul\0byte", 8)), "nul\\x00byte");
  // The cut counts the value's own characters; escaping comes after it.
  EXPECT_EQ(loggable_value(repeat("a", 127) + "\n\n"), repeat("a", 127) + "\\n");
}

// Python's str.splitlines() and many viewers also break lines at NEL and the Unicode separators, and
// bidi controls reorder what a reader sees; a typed backslash must not pass for one of our escapes.
TEST(LoggableValue, EscapesEveryCharacterThatCouldForgeOrDisguiseALine) {
  const struct {
    std::string value;
    std::string logged;
  } cases[] = {
      {"a\\nb", "a\\\\nb"},                              // a literal backslash and n
      {"\\", "\\\\"},
      {"a\u0085b", "a\\u{0085}b"},                          // NEL
      {"\u0080\u009f", "\\u{0080}\\u{009f}"},            // the C1 range's ends
      {"\u00a0", "\u00a0"},                                  // just past it: printable
      {"l\u2028p\u2029", "l\\u{2028}p\\u{2029}"},        // line and paragraph separators
      {"\u202a\u202b\u202c\u202d\u202e", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"\u2065\u206a\u2027\u202f", "\u2065\u206a\u2027\u202f"},  // neighbours stay
      {"caf\u00e9 \u65e5\u672c \U0001f600", "caf\u00e9 \u65e5\u672c \U0001f600"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggable_value(c.value), c.logged) << c.value;
}

TEST(Statements, AFilteredOutStatementEvaluatesNothing) {
  const std::uint8_t saved = LEVEL_FILTER.load();
  LEVEL_FILTER.store(static_cast<std::uint8_t>(Level::Warn));
  int formatted = 0;
  LOG_DEBUG("{}", ++formatted);
  LOG_TRACE("{} {}", ++formatted, formatted);
  LOG_INFO("{}", ++formatted);
  EXPECT_EQ(formatted, 0);
  LOG_WARN("{}", ++formatted);  // passes the filter; without a logger the line is dropped
  LOG_ERROR("{}", ++formatted);
  EXPECT_EQ(formatted, 2);
  LEVEL_FILTER.store(saved);
}

}  // namespace
}  // namespace torvane::logging
