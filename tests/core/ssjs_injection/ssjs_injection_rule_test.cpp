/*
 * Tests the server-side JavaScript injection rule through evaluate_rule with a fixed input-type
 * code. Each case pins which signatures match, in table order, the kind each match carries and the
 * score rule() gives the matches. Other tests fix per-signature and rule-wide minimum lengths.
 * They also check that gates reject some inputs before a mismatched configuration can raise
 * Failure.
 */
#include <gtest/gtest.h>

#include "../rule_evaluation.h"
#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"

namespace torvane::ssjs_injection {
namespace {

using testing::evaluate_rule;
using testing::match_texts;
using Texts = std::vector<std::string_view>;

// Input-type code handed to evaluate_rule for every input in these tests.
constexpr std::uint8_t PARAMETER_VALUE = 9;

// A null config evaluates with no configuration; tests pass a RuleConfig of another type to see at
// which step it is refused.
std::optional<Matches> evaluate(std::string_view s, const RuleConfig* config = nullptr) {
  return evaluate_rule(rule(), s, PARAMETER_VALUE, config);
}

// The non-alphanumeric encoding that JSFCK-1 looks for, padded to `length` bytes.
std::string jsfuck(std::size_t length) {
  // The result is this expression followed by '+' signs up to `length` bytes; a length below its
  // own size returns it unpadded.
  std::string s = "(!![]+[])[!+[]+!+[]+!+[]]";
  while (s.size() < length) s += "+";
  return s;
}

TEST(SsjsInjectionRule, EverySignatureFires) {
  struct Case {
    std::string input;
    Texts expected;
    double score;
  };
  const Case cases[] = {
      {"require('child_process')", {"SSJS-I-NODE-0"}, 90},
      {"require(\"fs\")", {"SSJS-I-NODE-0"}, 90},
      {"module.exports = x", {"SSJS-I-NODE-1"}, 10},
      {"require['cache']", {"SSJS-I-NODE-1"}, 10},
      {"process.env.HOME", {"SSJS-I-NODE-2"}, 10},
      {"process [ `mainModule`", {}, 0},
      {"process[ `argv`]", {"SSJS-I-NODE-2"}, 10},
      {"process.exit(1)", {"SSJS-I-NODE-3"}, 90},
      {"while(1)", {"SSJS-I-0"}, 90},
      {";for (;;)", {"SSJS-I-0"}, 90},
      {"eval(x)", {"SSJS-I-2"}, 90},
      {"new Function (x)", {"SSJS-I-2"}, 90},
      {"a.prototype.x=1", {"SSJS-I-3"}, 90},
      {"a['prototype']['x'] = 1", {"SSJS-I-3"}, 90},
      {"x=['constructor']", {"SSJS-I-4"}, 90},
      {"x= .prototype", {"SSJS-I-4"}, 90},
      {"Object.keys(a)", {"SSJS-I-5"}, 90},
      {"Object\n.__proto__", {"SSJS-I-5"}, 90},
      {"cp.exec('ls')", {"SSJS-EXEC-SPAWN"}, 90},
      {"cp['spawnSync'](x)", {"SSJS-EXEC-SPAWN"}, 90},
      {"fs.readFileSync(p)", {"SSJS-BUILTIN-METHODS"}, 10},
      {"__dirname", {"SSJS-MISC"}, 10},
      {"x=__filename", {"SSJS-MISC"}, 10},
      {jsfuck(1286), {"JSFCK-1"}, 90},
      // Several signatures: reported in table order.
      {"require('fs').readFileSync(__filename)", {"SSJS-I-NODE-0", "SSJS-BUILTIN-METHODS", "SSJS-MISC"}, 90},
  };
  for (const Case& c : cases) {
    const auto matches = evaluate(c.input);
    EXPECT_EQ(match_texts(matches), c.expected) << c.input;
    // No match scores 0; the last case scores 90 with one signature that scores 90 alone and two
    // that score 10 alone.
    EXPECT_EQ(matches ? rule().score(*matches) : 0.0, c.score) << c.input;
  }
}

TEST(SsjsInjectionRule, KindsFollowTheTable) {
  // Each match pairs the signature name with its kind: 2 for SSJS-I-NODE-0, 1 for SSJS-MISC and 3
  // for JSFCK-1.
  EXPECT_EQ(evaluate("require('child_process')"), (Matches{{"SSJS-I-NODE-0", 2}}));
  EXPECT_EQ(evaluate("__dirname"), (Matches{{"SSJS-MISC", 1}}));
  EXPECT_EQ(evaluate(jsfuck(1286)), (Matches{{"JSFCK-1", 3}}));
}

TEST(SsjsInjectionRule, MinimumLengths) {
  EXPECT_FALSE(evaluate("__dirnam"));    // 8 bytes, below SSJS-MISC's 9
  EXPECT_FALSE(evaluate(jsfuck(1285)));  // JSFCK-1 needs 1286 bytes
  EXPECT_FALSE(evaluate("if("));         // 3 bytes: below the rule's minimum of 4
  // At 4 bytes, "if()" is the shortest input here that matches.
  EXPECT_EQ(match_texts(evaluate("if()")), Texts{"SSJS-I-0"});
  EXPECT_FALSE(evaluate("eval("));  // SSJS-I-2 needs both parentheses
  EXPECT_FALSE(evaluate("f(1)"));   // no keyword
  EXPECT_FALSE(evaluate("sleep(x)"));
}

TEST(SsjsInjectionRule, GatesComeBeforeTheConfiguration) {
  // A configuration of a type other than the one the rule expects.
  const EmptyRuleConfig other;
  // Letters and digits only; no gate character; a non-ASCII text without gate characters.
  for (const std::string_view input : {"abcdef", "", "a-b-c", "\xC3\xA9\xC3\xA9\xC3\xA9 x; y"})
    EXPECT_FALSE(evaluate(input, &other)) << input;
  // Past the gates the configuration is checked before the length.
  EXPECT_THROW(evaluate("(a)", &other), Failure);
  EXPECT_FALSE(evaluate("(a)"));
}

}  // namespace
}  // namespace torvane::ssjs_injection
