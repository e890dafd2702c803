#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"
#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"

namespace torvane::cmd_injection {
namespace {

using Boundaries = std::vector<std::size_t>;

struct Case {
  std::string_view command;
  Boundaries boundaries;
};

TEST(BashTokenizer, WordsQuotesAndEscapes) {
  const Case cases[] = {
      {"", {}},
      {"  a", {2}},                // no boundary at 0 when the text starts with whitespace
      {"ls 'a b'", {0, 2, 3, 7}},  // the first space, the opening and the closing quote
      {"echo \"a b\" c", {0, 4, 5, 9, 11}},
      {"a'b c'", {0, 3, 4}},  // a quote inside a word is ordinary
      {"a\"b c\"", {0, 3, 4}},
      {"a\\;b", {0}},  // escaped in a word
      {"a\\ b", {0}},
      {"\\;b", {0, 1, 2}},          // a backslash between tokens starts a word and escapes nothing
      {"\"a\\\"b\" c", {0, 5, 7}},  // an escaped quote in double quotes
      {"\"a\\\\\" c", {0, 4, 6}},   // an escaped backslash: the quote after it closes
      {"'a\\' b", {0, 3, 5}},       // no escapes in single quotes
      {"'a;b", {0}},                // unclosed quoted text runs to the end
      {"\"a;b", {0}},
      {"a\\", {0}},  // a backslash at the end
      {"a$", {0}},
      {"$", {0}},
      {"a\nb", {0, 1, 2}},  // a line feed is whitespace
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_bash(c.command), c.boundaries) << c.command;
}

TEST(BashTokenizer, Operators) {
  const Case cases[] = {
      {"a;b", {0, 1, 2}},      {"a&&b", {0, 1, 3}},                              // one two-character operator
      {"a||b", {0, 1, 3}},     {"a|&b", {0, 1, 3}},     {"a&>b", {0, 1, 2, 3}},  // "&" and ">" are separate operators
      {"a$>b", {0, 1, 3}},                                                       // "$>" is one
      {"a>$b", {0, 1, 3}},     {"a$>>b", {0, 1, 4}},    {"a>>b", {0, 1, 3}},
      {"a<<b", {0, 1, 3}},     {"a2>>b", {0, 1, 4}},  // a digit before a redirection starts the operator, even inside a
                                                      // word
      {"a 1>b", {0, 1, 2, 4}}, {"a | b", {0, 1, 2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_bash(c.command), c.boundaries) << c.command;
}

TEST(BashTokenizer, SubstitutionsAndBackticks) {
  const Case cases[] = {
      {"echo $(whoami) x", {0, 4, 5, 7, 13, 15}},
      {"$(a $(b))", {0, 2, 3, 4, 6, 7, 8}},
      {"\"a$(id)b\"", {0, 2, 4, 6, 8}},  // a substitution in double quotes returns to them
      {"\"<(ls)\"", {0, 1, 3, 5, 6}},
      {"<(ls)", {0, 1}},  // between tokens "<" is an operator first
      {"a)b", {0}},       // ")" with no open substitution is ordinary
      {"(a)", {0}},
      {"$(abc", {0, 2}},         // unclosed
      {"x`id`y", {0, 1, 2, 4}},  // the closing backtick returns to the word
      {"`abc", {0, 1}},
      {"\"`id`\" x", {0, 1, 2, 4, 5, 7}},
      {"`a \\`b\\` c`", {0, 1, 2, 3, 5, 6, 9, 10}},  // escaped backticks nest one level
      {"\\`x", {2}},                                 // an escaped backtick outside backticks is passed over
      {"a\\`b", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_bash(c.command), c.boundaries) << c.command;
}

TEST(WindowsShellTokenizer, Boundaries) {
  const Case cases[] = {
      {"", {}},
      {"  a", {2}},
      {"dir c:\\ & whoami", {0, 3, 4, 7, 8, 10}},
      {"echo a^&b", {0, 4, 5}},  // the caret escapes the "&"
      {"echo a&b", {0, 4, 5, 6, 7}},
      {"^&x", {0}},  // a caret between tokens starts a word
      {"a^", {0}},   // a caret at the end
      {"^", {0}},
      {"a,b;c=d", {0, 1, 2, 3, 4, 5, 6}},
      {"\"a\"\"b\"", {0, 5}},  // a doubled quote stays inside the quoted text
      {"\"a b\" c", {0, 4, 6}},
      {"\"a\"&b", {0, 2, 3, 4}},
      {"\"abc", {0}},           // unclosed
      {"a\"b c\"", {0, 3, 4}},  // a quote inside a word is ordinary
      {"'a;b'", {0, 2, 3}},     // no single quotes
      {"a\\&b", {0, 2, 3}},     // no backslash escapes
      {"$(id)", {0}},           // no substitutions
      {"a&&b", {0, 1, 3}},
      {"a||b", {0, 1, 3}},
      {"a>>b", {0, 1, 3}},
      {"a2>>b", {0, 1, 4}},
      {"a|b", {0, 1, 2}},
      {"a\nb", {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_windows_shell(c.command), c.boundaries) << c.command;
}

// Boundaries are character indices, and every Unicode White_Space character separates.
TEST(ShellTokenizers, CountCharactersNotBytes) {
  const Case posix[] = {
      {"\xC3\xA9;x", {0, 1, 2}},
      {"\xF0\x9F\x98\x80 'a;b' c", {0, 1, 2, 6, 8}},
      {"a\\\xC3\xA9;b", {0, 3, 4}},  // the escaped character is one character of two bytes
      {"a\xC2\xA0"
       "b",
       {0, 1, 2}},  // no-break space
      {"a\xE3\x80\x80"
       "b",
       {0, 1, 2}},  // ideographic space
      {"a\xC2\x85"
       "b",
       {0, 1, 2}},  // next line
  };
  for (const Case& c : posix) EXPECT_EQ(tokenize_bash(c.command), c.boundaries) << c.command;
  const Case windows[] = {
      {"\xC3\xA9&x", {0, 1, 2}},
      {"\xE2\x82\xAC^\xC3\xA9 x", {0, 3, 4}},
      {"a\xC2\xA0"
       "b",
       {0, 1, 2}},
  };
  for (const Case& c : windows) EXPECT_EQ(tokenize_windows_shell(c.command), c.boundaries) << c.command;
}

TEST(ShellTokenizers, VisitorStopsTheScan) {
  std::vector<std::size_t> seen;
  for_each_bash_boundary("a b c d", [&seen](std::size_t boundary) {
    seen.push_back(boundary);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (Boundaries{0, 1, 2}));
  seen.clear();
  for_each_windows_shell_boundary("a b c d", [&seen](std::size_t boundary) {
    seen.push_back(boundary);
    return false;
  });
  EXPECT_EQ(seen, (Boundaries{0}));
}

// Deep nesting and long unclosed constructs end with an answer.
TEST(ShellTokenizers, HostileInputs) {
  std::string nested;
  for (int i = 0; i < 100'000; ++i) nested += "$(";
  EXPECT_EQ(tokenize_bash(nested).size(), 100'000u);
  EXPECT_EQ(tokenize_windows_shell(nested).size(), 1u);
  const std::string carets(100'001, '^');
  EXPECT_EQ(tokenize_windows_shell(carets), (Boundaries{0}));
  EXPECT_EQ(tokenize_bash(carets), (Boundaries{0}));
  const std::string closers(100'000, ')');
  EXPECT_EQ(tokenize_bash(closers), (Boundaries{0}));
}

}  // namespace
}  // namespace torvane::cmd_injection
