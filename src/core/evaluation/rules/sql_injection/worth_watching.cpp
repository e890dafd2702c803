/*
 * Decides from an input's traits and a few fixed patterns whether the input might alter a SQL
 * statement, with the cheapest tests first. Inputs with nothing beyond letters and digits, or
 * under three bytes, are dropped, and so is a seven-byte colour code. A three-byte input is kept
 * only for a comment marker. An input with two SQL special characters inside optional matching
 * quotes is kept unless it is a UUID; any other input is kept for a keyword, a comment marker or a
 * boolean tail. The compiled patterns are built once and shared.
 */
#include "core/evaluation/rules/sql_injection/worth_watching.h"

#include <array>

#include "text/ascii.h"
#include "text/literal_searcher.h"
#include "text/regex.h"
#include "base/once.h"

namespace torvane::sql_injection {

namespace {

constexpr std::string_view COLOUR_CODE = "^#[a-fA-F0-9]{6}$";
constexpr std::string_view SQL_KEYWORDS =
    "(?i)\\b(?:select|begin|between|create|case|column_name|from|delete|drop|execute|group|insert|limit|like|merge|"
    "order|outfile|alter|current_user|session_user|syslogins|update|union|where|UTL_INADDR|UTL_HTTP|then|when|"
    "concat|exec|collate|ascii|strcmp|load_file|(pg_)?sleep|delay)\\b";
constexpr std::string_view BOOLEAN_TAIL = "(?i)[\"'`\\d]\\s+(or|and)\\s+\\S+";

// In the order of the regexes in Patterns, so worth_watching_patterns lists exactly what is
// compiled.
constexpr std::array<std::string_view, 3> PATTERNS = {COLOUR_CODE, SQL_KEYWORDS, BOOLEAN_TAIL};

struct Patterns {
  text::Regex colour_code{COLOUR_CODE};
  text::LiteralSearcher short_comment_markers{{"#", "--", "//", "/*"}, text::MatchKind::Standard, false};
  text::LiteralSearcher comment_markers{{"#", "--", "//", "/*", "*/", "@@"}, text::MatchKind::Standard, false};
  text::Regex sql_keywords{SQL_KEYWORDS};
  text::Regex boolean_tail{BOOLEAN_TAIL};
};

// Built on first use and never destroyed: host threads may still be evaluating at exit.
const Patterns& patterns() {
  static constinit Once<Patterns> instance{[] { return new Patterns(); }};
  return instance.get();
}

// 8-4-4-4-12 hexadecimal digits, or the same in braces.
bool is_textual_uuid(std::string_view s) {
  // A braced form is 38 bytes; its braces are checked and dropped so both forms share the 36-byte
  // test.
  if (s.size() == 38) {
    if (s.front() != '{' || s.back() != '}') return false;
    s = s.substr(1, 36);
  }
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Dashes split the digits 8-4-4-4-12: indices 0..7 hex, 8 dash, 9..12 hex, 13 dash, and so on
    // to 24..35 hex.
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_position ? s[i] != '-' : !text::is_hex_digit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool is_sql_special(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Bytes from 128 up are never looked up in the table and never count as special.
  return b < 128 && (char_class_table()[b] & CLASS_SQL) != 0;
}

// Two or more SQL special characters, once a pair of matching outer quotes is set aside.
bool has_two_specials_inside_quotes(std::string_view s) {
  std::string_view body = s;
  const char c = s.front();
  if (c == '"' || c == '\'') {
    // An opening quote without the same quote at the end is enough on its own. The caller passes
    // at least four bytes, so front, back and the body are in range.
    if (s.back() != c) return true;
    body = s.substr(1, s.size() - 2);
  }
  int count = 0;
  for (const char b : body)
    if (is_sql_special(b) && ++count == 2) return true;
  return false;
}

}  // namespace

std::span<const std::string_view> worth_watching_patterns() { return PATTERNS; }

bool is_worth_watching(std::string_view s, const InputTraits& traits) {
  const std::size_t n = s.size();
  if ((traits.classes & CLASSES_BEYOND_ALNUM) == 0 || n < 3) return false;
  // A seven-byte input such as #1A2B3C that is wholly a colour code is dropped.
  if (n == 7 && patterns().colour_code.is_match(s)) return false;
  // A three-byte input is kept only for a marker such as "a--".
  if (n == 3) return patterns().short_comment_markers.is_match(s);
  if (traits.has(CLASS_SQL) && has_two_specials_inside_quotes(s)) {
    // Identifier exemption: many special characters, but only a UUID.
    return !is_textual_uuid(s);
  }
  if (patterns().sql_keywords.is_match(s)) return true;
  if (patterns().comment_markers.is_match(s)) return true;
  // For example 5 or 1: a digit, spaces, or, spaces, then anything.
  return patterns().boolean_tail.is_match(s);
}

}  // namespace torvane::sql_injection
