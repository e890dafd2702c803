#include <gtest/gtest.h>

#include "../rule_evaluation.h"
#include "core/evaluation/rules/mongo/mongo.h"

namespace torvane::mongo {
namespace {

using testing::evaluate_rule;
using testing::match_texts;
using Texts = std::vector<std::string_view>;

std::optional<Matches> evaluate(std::string_view s, const RuleConfig* config = nullptr) {
  return evaluate_rule(rule(), s, 9, config);
}

TEST(MongoRule, Signatures) {
  struct Case {
    std::string_view input;
    Texts expected;
  };
  const Case cases[] = {
      // TRUE-CLAUSE-1's pattern matches every text: a bar and a quote in 7 bytes are enough.
      {"a|b'cde", {"TRUE-CLAUSE-1"}},
      {"x` | 1=1", {"TRUE-CLAUSE-1"}},
      {"a|b'cd", {}},    // 6 bytes
      {"a|b|cde", {}},   // no quote
      {"a'b\"cde", {}},  // no bar
      {"sleep(5000)", {"MONGO-SLEEP"}},
      {"sleep(abc)", {"MONGO-SLEEP"}},  // hexadecimal letters
      {"sleep ( 0x10 * Infinity - 2 )", {"MONGO-SLEEP"}},
      {"sleep(Number.MAX_SAFE_INTEGER)", {"MONGO-SLEEP"}},
      {"sleep(x)", {}},
      {"sleep()", {}},
      {"'||sleep(1)", {"TRUE-CLAUSE-1", "MONGO-SLEEP"}},
  };
  for (const Case& c : cases) EXPECT_EQ(match_texts(evaluate(c.input)), c.expected) << c.input;
  EXPECT_EQ(evaluate("a|b'cde"), (Matches{{"TRUE-CLAUSE-1", 1}}));
  EXPECT_EQ(evaluate("sleep(1)"), (Matches{{"MONGO-SLEEP", 1}}));
  EXPECT_EQ(rule().score(*evaluate("'||sleep(1)")), 10.0);
}

TEST(MongoRule, ClassGateComesBeforeTheConfiguration) {
  const EmptyRuleConfig other;
  EXPECT_FALSE(evaluate("abcdefgh", &other));  // letters only
  EXPECT_FALSE(evaluate("", &other));
  EXPECT_THROW(evaluate("a|b", &other), Failure);  // past the gate the configuration is checked before the length
}

}  // namespace
}  // namespace torvane::mongo
