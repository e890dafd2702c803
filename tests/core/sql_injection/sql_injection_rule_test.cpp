#include <gtest/gtest.h>

#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"
#include "core/evaluation/rules/sql_injection/strip.h"
#include "core/evaluation/rules/sql_injection/worth_watching.h"

namespace torvane::sql_injection {
namespace {

bool worth_watching(std::string_view s) { return is_worth_watching(s, compute_traits(s, 9)); }

TEST(SqlWorthWatching, Table) {
  struct Case {
    std::string_view input;
    bool expected;
  };
  const Case cases[] = {
      {"abc123", false},  // letters and digits only
      {"", false},
      {"a'", false},       // shorter than 3
      {"a'b", false},      // 3 bytes: only the short comment markers count
      {"1--", true},
      {"a#b", true},
      {"a/*", true},
      {"a*/", false},      // "*/" is not a short marker
      {"#a1b2c3", false},  // colour code
      {"#A1B2C3", false},
      {"#a1b2cz", true},   // its '#' is a comment marker
      {"'a=b'", false},    // one special character once the quotes are set aside, no keyword
      {"'abc", true},      // opening quote without its twin
      {"\"abc'", true},
      {"a=b;c", true},     // two special characters
      {"2024-01-15", true},
      {"123e4567-e89b-12d3-a456-426614174000", false},
      {"{123e4567-e89b-12d3-a456-426614174000}", false},
      {"123e4567-e89b-12d3-a456-42661417400g", true},
      {"{123e4567-e89b-12d3-a456-426614174000)", true},
      {"123e4567e89b12d3a456426614174000", false},  // bare digits: no special character, no keyword
      {"x or y", false},   // no quote or digit before "or"
      {"1 or y", true},
      {"1 OR y", true},
      {"' or", true},      // an unbalanced quote is enough
      {"a select b", true},
      {"Select", false},   // letters only
      {"ab#cd", true},
      {"x@y", false},
      {"a@@b", true},
      {"x.union", true},      // \b sits between '.' and the keyword
      {"x_union", false},     // '_' is a word character: no \b before the keyword
      {"\xC3\xA9select", false},  // a non-ASCII letter is a word character too
      {"1\xC2\xA0or\xC2\xA0x", true},  // Unicode spaces are \s
      {"1 or\n", false},      // \S+ needs something after the line break... which \s consumed
  };
  for (const Case& c : cases) EXPECT_EQ(worth_watching(c.input), c.expected) << c.input;
}

TEST(SqlCommentStripping, Examples) {
  struct Case {
    std::string_view window;
    std::string_view stripped;
  };
  const Case cases[] = {
      {"a/*x*/b", "a b"},
      {"a/*x/*y*/z*/b", "a b"},          // one nested level
      {"/*x*/union", "/*x*/union"},      // starts at the copy position: abandoned
      {"a/*x*/b*/c", "a/*x*/b*/c"},      // a stray close at depth zero abandons
      {"a/*x*/b/*y*/c", "a b c"},
      {"a/*x", "a/*x"},                  // never closed
      {"ab/*", "ab/*"},                  // comment start in the last two bytes
      {"a/*x**/b", "a/*x**/b"},          // "*" after "*" resets the scan: no close
      {"a/*\xC3\xA9*/b", "a b"},         // non-ASCII bytes are passed over
      {"a/*x*/b/*y*/", "a b "},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    std::string storage;
    EXPECT_EQ(strip_block_comments(c.window, storage), c.stripped) << c.window;
  }
}

std::optional<Matches> evaluate(std::string_view s, std::uint8_t type = 9) {
  const Rule& r = rule();
  return r.evaluate(config_for(r), s, compute_traits(s, type));
}

std::vector<std::string_view> texts(const std::optional<Matches>& matches) {
  std::vector<std::string_view> out;
  if (matches)
    for (const RuleMatch& m : *matches) out.push_back(m.text);
  return out;
}

TEST(SqlEvaluation, BreakoutWindows) {
  EXPECT_FALSE(evaluate("abc123"));
  EXPECT_FALSE(evaluate("1 union select 2")) << "no breakout character";
  const auto union_select = evaluate("1' union select 2");
  ASSERT_TRUE(union_select);
  EXPECT_EQ(*union_select, (Matches{{"SQLI-UNION-SELECT", 3}}));
  EXPECT_FALSE(evaluate("'/**/union/**/select")) << "stripping abandoned: the window keeps its comments";
  EXPECT_EQ(texts(evaluate("'x/**/union all select")), std::vector<std::string_view>{"SQLI-UNION-SELECT"});
  EXPECT_FALSE(evaluate("'x/**/union select")) << "stripped to 14 bytes, below the signature's minimum of 15";
  // Separator controls read as one space.
  EXPECT_EQ(texts(evaluate("'x union all\x1c\x1dselect")), std::vector<std::string_view>{"SQLI-UNION-SELECT"});
  // A window holds 64 characters after the breakout character: keywords beyond it are not seen.
  EXPECT_FALSE(evaluate("'" + std::string(60, 'a') + " union select 1"));
  EXPECT_TRUE(evaluate("'" + std::string(40, 'a') + " union select 1"));
  // ... counted in characters, not bytes.
  std::string wide = "'";
  for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(evaluate(wide + " union select 1"));
  // A later breakout character opens a later window.
  EXPECT_TRUE(evaluate("'" + std::string(60, 'a') + "+ union select 1"));
}

TEST(SqlEvaluation, PrerequisitesAreJudgedOnTheWholeInput) {
  // SQLI-TABLE-KEYWORDS needs ';' somewhere in the input, even before the window.
  EXPECT_FALSE(evaluate("' drop table x --"));
  EXPECT_EQ(texts(evaluate("; ' drop table x --")), std::vector<std::string_view>{"SQLI-TABLE-KEYWORDS"});
}

TEST(SqlEvaluation, ShortWindowsAreNotExamined) {
  // The window after the quote is "1--" (3 bytes): not examined although 44A's pattern would match "1=1--".
  EXPECT_FALSE(evaluate("=x'1--"));
  EXPECT_FALSE(evaluate("x'"));
}

TEST(SqlEvaluation, SeveralSignaturesInTableOrderAndScore) {
  const auto matches = evaluate("1' union select * from users where 1=1 --");
  ASSERT_TRUE(matches);
  EXPECT_EQ(texts(matches), (std::vector<std::string_view>{"DAVA-SQLI-44A", "SQLI-UNION-SELECT", "DAVA-SQLI-4002"}));
  EXPECT_EQ(rule().score(*matches), 90.0);
}

TEST(SqlEvaluation, WindowsOfAnInputFullOfQuotes) {
  // One window per quote; none matches, so nothing is reported (and the call stays linear).
  EXPECT_FALSE(evaluate(std::string(1 << 20, '\'')));
  std::string quotes_then_attack(1 << 16, '\'');
  quotes_then_attack += " union select 1 /* */";
  EXPECT_EQ(texts(evaluate(quotes_then_attack)), std::vector<std::string_view>{"SQLI-UNION-SELECT"});
}

TEST(SqlEvaluation, BadConfig) {
  const EmptyRuleConfig other;
  EXPECT_THROW(rule().evaluate(other, "1' or 1=1", compute_traits("1' or 1=1", 9)), Failure);
}

}  // namespace
}  // namespace torvane::sql_injection
