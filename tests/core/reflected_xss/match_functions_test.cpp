/*
 * Tests the reflected XSS match functions. Three of them are checked on example tables through
 * at_keyword: the tag-opening, exact-case and JS object member checks. The string expression
 * scanner string_expression_end is compared with direct_scan, a plain character-by-character state
 * machine, first on fixed examples and then on random texts. In the random test every start
 * position of a text is scanned on one shared MatchText, so later scans run after whatever earlier
 * scans have recorded.
 */
#include "core/evaluation/rules/reflected_xss/match_functions/match_functions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/evaluation/rules/reflected_xss/match_functions/js_string_parser.h"
#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::reflected_xss {
namespace {

// The function at the first occurrence of `keyword` in text, ignoring ASCII case as the keyword
// searcher does; `keyword` is passed as stored.
float at_keyword(MatchFunction function, std::string_view text, std::string_view keyword) {
  // Both the text and the keyword are lowercased with ASCII tolower only for the find. For
  // example, "WINDOW.alert(1)" is located at 0 for "window", yet the function still gets the
  // original text and the keyword as stored.
  std::string lower(text), wanted(keyword);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t start = lower.find(wanted);
  EXPECT_NE(start, std::string::npos) << text;
  MatchText t(text);
  // The function receives the byte range [start, end) of the occurrence inside the MatchText.
  return function(keyword, t, start, start + keyword.size());
}

TEST(TagOpeningCheck, Examples) {
  struct Case {
    std::string_view text;
    float score;
  };
  const Case cases[] = {
      {"<script>", 90},
      {"< script >", 90},
      {"<SCRIPT>", 90},
      {"<script\n", 90},
      {"<script\xE3\x80\x80", 90},  // U+3000 after the name
      {"x<  script ", 90},
      {"<\tscript\xC2\x85", 90},
      {"<script", 0},  // the keyword ends the text
      {"<script/x>", 0},
      {"<scripts>", 0},
      {"script>", 0},
      {" script>", 0},
      {"x script>", 0},
      {"<x script>", 0},
      {"\xC2\xA0<script>", 90},
  };
  for (const Case& c : cases) EXPECT_EQ(at_keyword(tag_opening_check, c.text, "script"), c.score) << c.text;
}

TEST(ExactCaseCheck, Examples) {
  // exact_case_check gives 90 only when the occurrence equals the stored keyword byte for byte.
  // The case-blind search still finds "fromcharcode", but the check then returns 0.
  EXPECT_EQ(at_keyword(exact_case_check, "x.fromCharCode(1)", "fromCharCode"), 90);
  EXPECT_EQ(at_keyword(exact_case_check, "x.fromcharcode(1)", "fromCharCode"), 0);
  EXPECT_EQ(at_keyword(exact_case_check, "FROMCHARCODE", "fromCharCode"), 0);
  EXPECT_EQ(at_keyword(exact_case_check, "+ADw-script", "+ADw-"), 90);
  EXPECT_EQ(at_keyword(exact_case_check, "+adw-script", "+ADw-"), 0);
}

TEST(JsObjectMemberCheck, Examples) {
  struct Case {
    std::string_view text;
    std::string_view keyword;
    float score;
  };
  const Case cases[] = {
      {"window.alert(1)", "window", 90},
      {"top.confirm(1)", "top", 90},
      {"document.write(x)", "document", 90},
      {"console.log(1)", "console", 90},
      {"console.log (1)", "console", 90},
      {"console.warn(1)", "console", 90},
      {"location.reload()", "location", 90},
      {"document.body.appendChild(x)", "document.body", 90},
      {"window . alert (1)", "window", 90},
      {"window.\nalert`1`", "window", 90},
      {"window.alert", "window", 0},
      {"window.ALERT(1)", "window", 0},   // member names are case-sensitive
      {"WINDOW.alert(1)", "window", 90},  // the object is looked up as stored
      {"window.foo(1)", "window", 0},
      {"document.alert(1)", "document", 0},
      {"globalThis.fetch(u)", "globalThis", 90},
      {"window['alert']", "window", 90},
      {"window[\"x\"]", "window", 90},
      {"window[`x`]", "window", 90},
      {"self['al'+'ert']", "self", 90},
      {"top[/alert/.source]", "top", 90},
      {"frames[ 'a' /* c */ ]", "frames", 90},
      {"parent[\n'a'\n]", "parent", 90},
      {"window['a\\'b']", "window", 90},
      {"window['a\\\\']", "window", 90},
      {"window['a\\\\']']", "window", 90},
      {"window[x]", "window", 0},
      {"window[]", "window", 0},
      {"window['a'+]", "window", 0},
      {"window['alert'", "window", 0},   // no closing bracket
      {"window['alert", "window", 0},    // an open string
      {"window[/alert/]", "window", 0},  // a regular expression without .source
      {"window[0]", "window", 0},        // a number right before ] leaves e at 0
      {"window[0 ]", "window", 90},
      {"window[0+1]", "window", 0},
      {"window[0+'a']", "window", 90},
      {"window[/**/]", "window", 90},  // the comment sets e
      {"window[/*/]", "window", 90},   // "/*/" is a complete comment here
      {"window[// c\n]", "window", 90},
      {"window['a'// c\n]", "window", 90},
      {"window[1/**/]", "window", 90},
      {"window[1/**/", "window", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(at_keyword(js_object_member_check, c.text, c.keyword), c.score) << c.text;
}

// ---------------------------------------------------------------- string expressions

// The scanner done the direct way: one character at a time, with a state and an end offset, and
// no jumps or memory of earlier scans.
std::size_t direct_scan(std::string_view s) {
  // Expect and AfterPlus wait for an operand, String, Regex and Number are inside one, and
  // AfterRegex waits for ".source". AfterOperand follows a finished operand, and Block and Line
  // are inside comments, with back holding the state to resume after the comment.
  enum State { Expect, String, Regex, AfterRegex, Number, AfterOperand, AfterPlus, Block, Line };
  State state = Expect, back = Expect;
  char quote = 0;
  // e is the end of the last complete expression and is returned as soon as an unexpected
  // character appears. last_digit_end tracks digits so a number running to the end of the text
  // still counts.
  std::size_t e = 0, last_digit_end = 0, i = 0;
  const auto followed_by = [&](std::size_t next, char c) { return next < s.size() && s[next] == c; };
  while (i < s.size()) {
    std::size_t next = i;
    const char32_t c = text::decode_utf8(s, next);
    // Whitespace is judged on the decoded code point, so U+00A0 is skipped: "\xC2\xA0'a'" ends at
    // 5.
    const bool space = text::is_white_space(c);
    const bool digit = text::is_ascii_digit(c);
    const bool comment = c == '/' && (followed_by(next, '*') || followed_by(next, '/'));
    const auto open_comment = [&] {
      back = state;
      // When comment is true, s[next] exists and is '*' or '/'.
      state = s[next] == '*' ? Block : Line;
    };
    switch (state) {
      case Expect:
      case AfterPlus:
        if (c == '"' || c == '\'' || c == '`') {
          quote = static_cast<char>(c);
          state = String;
        } else if (comment) {
          open_comment();
        } else if (c == '/') {
          state = Regex;
        } else if (digit) {
          state = Number;
          last_digit_end = next;
        } else if (!space) {
          return e;
        }
        break;
      case String:
        if (c == '\\') {
          // The escaped character is consumed whole, so "'a\\'b'" ends at 6, while "'a\\" never
          // closes and returns 0.
          if (next < s.size()) text::decode_utf8(s, next);
        } else if (c == static_cast<char32_t>(quote)) {
          state = AfterOperand;
          // e moves past the closing quote: "'alert']" gives 7.
          e = next;
        }
        break;
      case Regex:
        if (c == '/') state = AfterRegex;
        break;
      case AfterRegex:
        // Only a lowercase ".source" is accepted. For "/x/.source]", the dot is at 3, the six
        // letters follow, and e becomes 10; "/x/.Source" returns 0.
        if (c == '.' && s.substr(next, 6) == "source") {
          next += 6;
          state = AfterOperand;
          e = next;
        } else if (comment) {
          open_comment();
        } else if (!space) {
          return e;
        }
        break;
      case Number:
        if (digit) {
          last_digit_end = next;
        } else if (space || c == '+') {
          // e is the offset of the space or plus, which is the end of the digits: "12 ]" gives 2.
          // Any other character returns the earlier e, so "12]" gives 0.
          e = i;
          state = space ? AfterOperand : AfterPlus;
        } else if (comment) {
          open_comment();
        } else {
          return e;
        }
        break;
      case AfterOperand:
        if (c == '+') {
          state = AfterPlus;
        } else if (comment) {
          open_comment();
        } else if (!space) {
          return e;
        }
        break;
      case Block:
        if (c == '*' && followed_by(next, '/')) {
          next += 1;
          state = back;
          e = next;
        }
        break;
      case Line:
        // Only a line feed ends a line comment: "'a' // c" stays at 3 while "'a' // c\n" reaches
        // 9.
        if (c == '\n') {
          state = back;
          e = next;
        }
        break;
    }
    i = std::min(next, s.size());
  }
  if (state == Number) e = last_digit_end;
  return e;
}

TEST(StringExpressionScanner, Examples) {
  struct Case {
    std::string_view s;
    std::size_t e;
  };
  const Case cases[] = {
      {"'alert']", 7},
      {"'al'+'ert']", 10},
      {"'a' + \"b\" + `c`", 15},
      {"/x/.source]", 10},
      {"/x/ .source", 11},
      {"/x/.Source", 0},
      {"12 ]", 2},
      {"12", 2},
      {"12]", 0},
      {"1+'a'", 5},
      {"1/*c*/2", 7},
      {"1/*c*/", 1},
      {"1 /*c*/", 7},
      {"'a'/*", 3},
      {"'a' // c", 3},
      {"'a' // c\n", 9},
      {"/*/]", 3},
      {"/*", 0},
      {"'a\\'b'", 6},
      {"'a\\", 0},
      {"'a'+", 3},
      {"'a'+'b", 3},
      {"x", 0},
      {"", 0},
      {"\xC2\xA0'a'", 5},
      {"'\xC3\xA9'", 4},
      {"/", 0},
      {"'a' 'b'", 3},
      {"+'a'", 0},
  };
  // Each example is checked against both the scanner and direct_scan, so the table also pins down
  // the reference.
  for (const Case& c : cases) {
    MatchText t(c.s);
    EXPECT_EQ(string_expression_end(t, 0), c.e) << c.s;
    EXPECT_EQ(direct_scan(c.s), c.e) << c.s;
  }
}

// Scans from every position of texts built from the scanner's tokens, all on one shared text (so
// that later scans meet what earlier ones recorded), against the direct way.
TEST(StringExpressionScanner, AgreesWithTheDirectWayOnRandomTexts) {
  // The pieces mix quotes, a backslash, comment openers and closers, digits, '+', ".source", ']'
  // and a two-byte space, so random texts reach every state.
  const std::vector<std::string> pieces = {"'", "\"", "`",  "\\", "/",       "*", "*/", "/*",       "//",  "\n",
                                           " ", "1",  "23", "+",  ".source", "a", "]",  "\xC2\xA0", "'x'", "/r/"};
  std::mt19937 random(7);
  std::size_t scans = 0, recognised = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 20)(random);
    for (int k = 0; k < count; ++k)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    MatchText shared(text);
    // On odd rounds the starts run from the end backwards, so what earlier scans recorded on the
    // shared text differs in order from the forward rounds.
    const bool backwards = round % 2 == 1;
    for (std::size_t k = 0; k <= text.size(); ++k) {
      const std::size_t start = backwards ? text.size() - k : k;
      // Starts on UTF-8 continuation bytes are skipped so that every scan begins at a character
      // boundary.
      if (start < text.size() && text::is_continuation_byte(static_cast<unsigned char>(text[start]))) continue;
      const std::size_t expected = direct_scan(std::string_view(text).substr(start));
      // direct_scan sees only the suffix, so the scanner must report the same offset relative to
      // start.
      ASSERT_EQ(string_expression_end(shared, start), expected) << "from " << start << " in \"" << text << "\"";
      ++scans;
      recognised += expected > 0;
    }
  }
  // These floors confirm that the random texts produced many scans and many nonzero ends, rather
  // than mostly empty results.
  EXPECT_GT(scans, 100000u);
  EXPECT_GT(recognised, 20000u);
}

}  // namespace
}  // namespace torvane::reflected_xss
