/*
 * Tests that the prototype pollution rule reports at most one match, PROTO-POLLUTION-1 of kind 3.
 * JSON keys fire on any of three property names, while other input types fire only on __proto__.
 * The comparison is on the whole string, so case changes, extra or missing characters, escapes and
 * a leading space all miss. The score is 90 for the one match and 0 for none.
 */
#include <gtest/gtest.h>

#include "../rule_evaluation.h"
#include "core/evaluation/rules/prototype_pollution/prototype_pollution.h"

namespace torvane::prototype_pollution {
namespace {

using testing::evaluate_rule;

constexpr std::uint8_t JSON_KEY = 5, JSON_VALUE = 6, PARAMETER_VALUE = 9, NO_TYPE = 0;

// Returns whether anything was found, and also fails the test if a finding is anything other than
// exactly the single expected match.
bool matches(std::string_view s, std::uint8_t type) {
  const auto found = evaluate_rule(rule(), s, type);
  if (found) {
    EXPECT_EQ(*found, (Matches{{"PROTO-POLLUTION-1", 3}}));
  }
  return found.has_value();
}

TEST(PrototypePollutionRule, KeysMayNameThreePropertiesOtherInputsOnlyProto) {
  for (const std::string_view name : {"prototype", "__proto__", "constructor"}) EXPECT_TRUE(matches(name, JSON_KEY));
  for (const std::uint8_t type : {JSON_VALUE, PARAMETER_VALUE, NO_TYPE}) {
    EXPECT_TRUE(matches("__proto__", type));
    EXPECT_FALSE(matches("prototype", type));
    EXPECT_FALSE(matches("constructor", type));
  }
  // Each near miss differs from a matching name by case, length, an escape or a leading space, or
  // is empty.
  for (const std::string_view other : {"__Proto__", "__proto__x", "prototypes", "_proto_", "", "__proto_",
                                       "\\u005f_proto__", " __proto__", "Constructor"})
    EXPECT_FALSE(matches(other, JSON_KEY)) << other;
}

TEST(PrototypePollutionRule, ScoreAndConfiguration) {
  EXPECT_EQ(rule().score(Matches{{"PROTO-POLLUTION-1", 3}}), 90.0);
  EXPECT_EQ(rule().score(Matches{}), 0.0);
  // The configuration holds nothing and is not read.
  const EmptyRuleConfig other;
  EXPECT_TRUE(evaluate_rule(rule(), "__proto__", JSON_KEY, &other));
}

}  // namespace
}  // namespace torvane::prototype_pollution
