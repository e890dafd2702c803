#include "core/evaluation/rules/reflected_xss/match_functions/js_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::reflected_xss {
namespace {

// The check at the first occurrence of `keyword` in text.
float check(std::string_view text, std::string_view keyword = "alert") {
  MatchText t(text);
  const std::size_t start = text.find(keyword);
  return js_context_check(keyword, t, start, start + keyword.size());
}

TEST(JsContextCheck, Examples) {
  struct Case {
    std::string_view text;
    float score;
  };
  const Case cases[] = {
      {"alert(1)", 90},
      {"alert('x')", 90},
      {"alert(document.cookie)", 90},
      {"alert()", 90},
      {"alert`1`", 90},  // a tagged template
      {"return alert(1)", 90},
      {"void alert(1)", 90},
      {"typeof alert(1)", 90},
      {"x=alert(1)", 90},
      {";alert(1)", 90},
      {"x.alert(1)", 90},
      {"please\nalert(1)", 90},  // a keyword at the start of a new line
      {"please\r\n  alert(1)", 90},
      {"please\xE2\x80\xA8"
       "alert(1)",
       90},                            // U+2028 ends a line too
      {"please alert (the door)", 0},  // the word "please" before the keyword
      {"alert (the door)", 0},         // a prose argument
      {"myalert(1)", 0},
      {"2alert(1)", 0},
      {"\xC3\xA9"
       "alert(1)",
       0},  // an alphabetic neighbour
      {"\xD9\xA3"
       "alert(1)",
       0},  // a numeric neighbour (ARABIC-INDIC DIGIT THREE)
      {"x .alert(1)", 0},
      {"x\xC2\xA0.alert(1)", 0},  // U+00A0 before the dot
      {".alert(1)", 90},          // a dot at the start of the text
      {"a1 alert(1)", 0},         // a digit in the walk
      {"1 alert(1)", 0},
      {"abcdefghijk alert(1)", 0},  // a word too long to be a keyword
      {"instanceof alert(1)", 90},  // ten letters
      {"xinstanceof alert(1)", 0},
      {"Return alert(1)", 0},       // keywords compare exactly
      {"caf\xC3\xA9 alert(1)", 0},  // a word of letters, some of them not ASCII
      {"(x) alert(1)", 90},         // punctuation before the whitespace: no word
      {"alert", 0},                 // the keyword ends the text
      {"alert /* c */ (1)", 90},
      {"alert/**/(1)", 90},
      {"alert /* c (1)", 0},  // a comment that never ends
      {"alert/*/(1)", 0},     // "/*/" does not close itself
      {"alert?.(1)", 90},
      {"alert ?. /**/ ?.(1)", 90},
      {"alert?x(1)", 0},
      {"alert?", 0},
      {"alert\xEF\xBB\xBF(1)", 90},  // U+FEFF in the gap
      {"alert\xE3\x80\x80(1)", 90},  // U+3000
      {"alert  ", 0},                // the text ends in the gap
      {"alert x(1)", 0},
      {"alert(1", 0},  // no closing parenthesis
      {"alert`1", 0},
      {"alert(g(x))", 90},  // the argument is "g(x"
      {"alert(hello world)", 0},
      {"alert(hello'+' world)", 0},  // the joint removed: "hello world" is prose
      {"alert('hello'+' world')", 90},
      {"alert(a'/* x */+/* y */'b c)", 0},
      {"alert(a' + 'b c)", 0},
      {"alert(a'/* */ x */+'b c)", 0},  // the comment ends at the first "*/" after which the joint goes on
      {"alert(a'/*\n*/+'b c)", 90},     // a comment in a joint does not cross a line feed
      {"alert(a'/*\r*/+'b c)", 0},
      {"alert(a'+'+'b c)", 90},  // a quote is left over
      {"alert(hello `x` world)", 90},
      {"alert(`hello world`)", 90},
      {"alert`hello world`", 0},  // the backtick's argument is prose
      {"alert`it's`", 90},
      {"alert(a\xC2\xA0"
       "b)",
       0},                               // Unicode whitespace between the words
      {"alert(\xC3\xA9 \xC3\xA9)", 90},  // non-ASCII letters are no prose
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.text), c.score) << c.text;
}

TEST(JsContextCheck, FunctionDefinitions) {
  EXPECT_EQ(check("function(){}", "function"), 90);
  EXPECT_EQ(check("function (a){}", "function"), 90);
  EXPECT_EQ(check("function foo(){}", "function"), 0);
  EXPECT_EQ(check("x = function /* a */ (b) {}", "function"), 90);
}

// ---------------------------------------------------------------- the check written out step by step

bool is_letter(char32_t c) { return text::is_ascii_letter(c) || text::is_alphabetic(c); }
bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// The check's patterns and keywords, built once for the whole test program.
struct Reference {
  text::Regex prose{PROSE_PATTERN};
  text::Regex joint{CONCATENATION_JOINT_PATTERN};
  std::vector<std::string_view> keywords = {"await", "case",       "default", "delete", "do",     "else", "import",
                                            "in",    "instanceof", "return",  "throw",  "typeof", "void", "yield"};
};
const Reference& reference() {
  static const Reference* built = new Reference();
  return *built;
}

// The check done the direct way: the text before the occurrence copied as characters, the closing
// character searched from the opening one, the argument copied and its joints removed with the
// pattern.
float direct_check(std::string_view t, std::size_t a, std::size_t b) {
  const auto& [prose, joint, keywords] = reference();
  if (a > 0) {
    std::u32string before;
    for (std::size_t i = 0; i < a;) before.push_back(text::decode_utf8(t, i));
    const char32_t p = before.back();
    if (is_letter(p) || text::is_numeric(p)) return 0;
    if (p == '.' && before.size() >= 2 && text::is_white_space(before[before.size() - 2])) return 0;
    std::string word;
    for (std::size_t i = before.size(); i-- > 0;) {
      const char32_t c = before[i];
      if (is_line_terminator(c)) break;
      if (text::is_white_space(c)) {
        if (word.empty()) continue;
        break;
      }
      if (text::is_ascii_digit(c)) return 0;
      if (!is_letter(c)) break;
      std::string encoded;
      text::append_utf8(encoded, c);
      word = encoded + word;
      if (text::char_count(word) >= 11) return 0;
    }
    if (!word.empty() && std::find(keywords.begin(), keywords.end(), word) == keywords.end()) return 0;
  }
  if (b == t.size()) return 0;
  std::size_t i = b;
  for (;;) {
    if (i >= t.size()) return 0;
    if (t.substr(i, 2) == "/*") {
      const std::size_t close = t.find("*/", i + 2);
      if (close == std::string_view::npos) return 0;
      i = close + 2;
      continue;
    }
    if (t[i] == '?') {
      if (i + 1 < t.size() && t[i + 1] == '.') {
        i += 2;
        continue;
      }
      return 0;
    }
    std::size_t next = i;
    const char32_t c = text::decode_utf8(t, next);
    if (text::is_white_space(c) || c == 0xFEFF) {
      i = next;
      continue;
    }
    break;
  }
  if (t[i] != '(' && t[i] != '`') return 0;
  const std::size_t close = t.find(t[i] == '(' ? ')' : '`', i + 1);
  if (close == std::string_view::npos) return 0;
  std::string argument(t.substr(i + 1, close - i - 1));
  if (argument.find('+') != std::string::npos) argument = joint.replace_all(argument, "");
  if (argument.find_first_of("\"'`") != std::string::npos) return 90;
  return prose.is_match(argument) ? 0 : 90;
}

// Texts made of calls (something before the keyword, the keyword, a gap, an opening character, an
// argument, mostly a closing character) and loose pieces, each checked at all occurrences of the
// keyword, in order, on one shared text (as the matcher does), against the direct way.
TEST(JsContextCheck, AgreesWithTheDirectWayOnRandomTexts) {
  const std::vector<std::string> before = {"",        "",        "x",  ".",        " .", "=",   ";", "\n",
                                           "return ", "please ", "1 ", "\xC3\xA9", "*/", "/* ", "(", "ab\r\n "};
  const std::vector<std::string> gap = {
      "", " ", "/**/", "/* alert( */", "/*", "?.", "?", "\xEF\xBB\xBF", "\xE2\x80\xA8", "\n", "*/"};
  const std::vector<std::string> argument = {"'",  "\"",       "`",           "+",   " ",    "\n", "/*",
                                             "*/", "/",        "*",           "x",   "ab",   "1",  "alert",
                                             "(",  "\xC2\xA0", "hello world", "'+'", "' + '"};
  std::mt19937 random(20240611);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::size_t checked = 0, matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int unit = between(1, 4); unit > 0; --unit) {
      if (between(0, 4) == 0) {
        text += pick(argument);
        continue;
      }
      const bool backtick = between(0, 3) == 0;
      text += pick(before) + "alert";
      for (int k = between(0, 2); k > 0; --k) text += pick(gap);
      text += backtick ? "`" : "(";
      for (int k = between(0, 8); k > 0; --k) text += pick(argument);
      if (between(0, 5) > 0) text += backtick ? "`" : ")";
    }
    MatchText shared(text);
    for (std::size_t a = text.find("alert"); a != std::string::npos; a = text.find("alert", a + 5)) {
      const float expected = direct_check(text, a, a + 5);
      ASSERT_EQ(js_context_check("alert", shared, a, a + 5), expected) << "at " << a << " in \"" << text << "\"";
      ++checked;
      matched += expected > 0;
    }
  }
  EXPECT_GT(checked, 50000u);
  EXPECT_GT(matched, 10000u);
}

// Many occurrences that reach the same comment end and the same closing parenthesis.
TEST(JsContextCheck, SharedCommentsAndArgumentsGiveEachOccurrenceItsOwnAnswer) {
  std::string text;
  for (int k = 0; k < 200; ++k) text += k % 3 == 0 ? "alert/* " : k % 3 == 1 ? "(alert(1 " : "x alert(";
  for (const std::string_view tail : {"*/ (a b)", "*/(a'+'b)", ")", "*/", " 'q' + 'r' c d)"}) {
    const std::string t = text + std::string(tail);
    MatchText shared(t);
    for (std::size_t a = t.find("alert"); a != std::string::npos; a = t.find("alert", a + 5))
      ASSERT_EQ(js_context_check("alert", shared, a, a + 5), direct_check(t, a, a + 5)) << "at " << a << " " << tail;
  }
}

}  // namespace
}  // namespace torvane::reflected_xss
