/*
 * Checks the rule vocabulary and registries: display names and input-type codes, then the ten
 * registered rules. For each rule it checks the position, id, input types and worth-watching flag,
 * and that the configuration registry pairs it with a config. It also checks that skipping an
 * input for lacking a rule's required classes never hides a finding, that a rule handed another
 * rule's config throws a Failure, and the scores each rule gives for counts of match kinds.
 */
#include "core/evaluation/rules/rule.h"

#include <gtest/gtest.h>

#include "core/agent_config/definitions.h"

namespace torvane {
namespace {

TEST(RuleVocabulary, DisplayNames) {
  EXPECT_EQ(rule_name(RuleId::MethodTampering), "method-tampering");
  EXPECT_EQ(rule_name(RuleId::SqlInjection), "sql-injection");
  // Zero, gaps in the id space, large values and negative values all fall back to the same name.
  for (std::int16_t invalid : {std::int16_t{0}, std::int16_t{3}, std::int16_t{1024}, std::int16_t{0x7FFF},
                               std::int16_t{-32768}})
    EXPECT_EQ(rule_name(invalid), "invalid-rule") << invalid;
  EXPECT_EQ(input_type_name(InputType::CookieName), "CookieName");
  EXPECT_EQ(input_type_name(InputType::RawBody), "RawBody");
  EXPECT_FALSE(input_type_from_code(0));
  EXPECT_FALSE(input_type_from_code(15));
  // If this code were cut to 32 bits it would become 9, a valid type, so its rejection shows the
  // full width is checked.
  EXPECT_FALSE(input_type_from_code((std::uint64_t{1} << 32) + 9));
}

TEST(RuleRegistry, IdentityOfTheTenRules) {
  struct Identity {
    RuleId id;
    std::uint16_t types;  // bit n: applies to input type n
    bool worth_watching;
  };
  // Masks are read by bit number, e.g. ReflectedXss's 12096 sets bits 6, 8, 9, 10, 11 and 13; the
  // loops test only types 1 to 14, so bits 0 and 15 of 61279 are never checked.
  const Identity identities[] = {
      {RuleId::UnsafeFileUpload, 1u << 12, false}, {RuleId::PathTraversal, 12158, false},
      {RuleId::ReflectedXss, 12096, false},        {RuleId::SqlInjection, 12126, true},
      {RuleId::CmdInjection, 11102, true},         {RuleId::NosqlInjectionMongo, 61279, false},
      {RuleId::BotBlocker, 1u << 4, false},        {RuleId::SsjsInjection, 61279, false},
      {RuleId::MethodTampering, 1u << 7, false},   {RuleId::PrototypePollution, 0x7FFE & ~(1u << 7), false},
  };
  // The registry's order is the rule index: the pointer found by id must be the one at this
  // position and report this position as its index.
  for (std::size_t position = 0; position < RULE_COUNT; ++position) {
    const Identity& expected = identities[position];
    const Rule* rule = rule_registry()[position];
    ASSERT_EQ(rule, rule_for(expected.id));
    EXPECT_EQ(rule->index(), position);
    EXPECT_EQ(rule->id(), expected.id);
    EXPECT_EQ(rule->has_worth_watching(), expected.worth_watching);
    for (unsigned type = 1; type <= 14; ++type)
      EXPECT_EQ(rule->applies_to(static_cast<InputType>(type)), ((expected.types >> type) & 1u) != 0)
          << rule_name(expected.id) << " type " << type;
    const ConfiguredRule* configured = configured_rule(rule_configs(), expected.id);
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(configured->rule, rule);
    EXPECT_NE(configured->config, nullptr);
    for (unsigned type = 1; type <= 14; ++type)
      EXPECT_EQ(configured->applies_to(static_cast<InputType>(type)), rule->applies_to(static_cast<InputType>(type)));
  }
  // Ids that name no rule give no configured entry, just as rule_for gives no rule for the numeric
  // codes below.
  for (const RuleId other : {RuleId::Invalid, static_cast<RuleId>(3), static_cast<RuleId>(1024)})
    EXPECT_EQ(configured_rule(rule_configs(), other), nullptr);
  EXPECT_EQ(rule_for(0), nullptr);
  EXPECT_EQ(rule_for(3), nullptr);
  EXPECT_EQ(rule_for(1024), nullptr);
}

// The evaluation loops skip a rule whose required classes an input lacks; that must never hide a
// finding, and the rules that require classes must turn away what lacks them.
TEST(RuleRegistry, RequiredClassesAreTheRulesOwnFirstStep) {
  const std::string_view inputs[] = {"hello42",     "__proto__",      "' or 1=1 --", "<script>alert(1)</script>",
                                     "../../etc/passwd", "; cat /etc/passwd", "{\"$where\": \"sleep(1)\"}",
                                     "process.exit()", "shell.php",  "caf\u00e9",    "a b"};
  for (std::size_t position = 0; position < RULE_COUNT; ++position) {
    const ConfiguredRule& configured = rule_configs()[position];
    for (const std::string_view input : inputs)
      for (unsigned type = 1; type <= 14; ++type) {
        const InputTraits traits = compute_traits(input, static_cast<std::uint8_t>(type));
        // Only the pairs the evaluation loops would skip are checked: for these the rule's own
        // evaluation must find nothing, so skipping loses no finding.
        if (configured.may_match(traits)) continue;
        EXPECT_EQ(configured.rule->evaluate(*configured.config, input, traits), std::nullopt)
            << rule_name(configured.rule->id()) << " on " << input;
      }
  }
  EXPECT_EQ(rule_for(RuleId::SqlInjection)->required_classes(), CLASSES_BEYOND_ALNUM);
  EXPECT_EQ(rule_for(RuleId::UnsafeFileUpload)->required_classes(), 0);
}

TEST(RuleRegistry, ARuleHandedAnotherRulesConfigFails) {
  const Rule& bot = *rule_for(RuleId::BotBlocker);
  // An empty RuleConfig subtype the bot blocker does not own; evaluate must throw a Failure with
  // this exact message and not return a result.
  struct Foreign : RuleConfig {};
  const Foreign foreign;
  const InputTraits traits = compute_traits("x'y", 9);
  try {
    bot.evaluate(foreign, "x'y", traits);
    FAIL() << "expected a failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "bad RuleConfig");
  }
}

// Matches that differ only in kind, since these score tables read nothing from a match but its
// kind.
std::vector<RuleMatch> of_kinds(std::initializer_list<std::uint8_t> kinds) {
  std::vector<RuleMatch> matches;
  for (auto kind : kinds) matches.push_back({"X", kind});
  return matches;
}

TEST(RuleScores, TablesByKindCounts) {
  struct Case {
    RuleId rule;
    std::initializer_list<std::uint8_t> kinds;
    double score;
  };
  // SqlInjection gives 3 for three kind-0 matches and 10 for four, whether kind 0 or 1, while a
  // lone kind 1 gives 0; ReflectedXss gives 10 for a kind 2 or a kind 1 alone and 90 for both;
  // NosqlInjectionMongo gives 10 even with no matches.
  const Case cases[] = {
      {RuleId::SqlInjection, {}, 0},          {RuleId::SqlInjection, {0, 0, 0}, 3},
      {RuleId::SqlInjection, {0, 0, 0, 0}, 10}, {RuleId::SqlInjection, {0, 1, 1, 1}, 10},
      {RuleId::SqlInjection, {2}, 60},        {RuleId::SqlInjection, {2, 0}, 90},
      {RuleId::SqlInjection, {3}, 90},        {RuleId::SqlInjection, {1}, 0},
      {RuleId::CmdInjection, {1}, 10},        {RuleId::CmdInjection, {2}, 90},
      {RuleId::CmdInjection, {0}, 0},         {RuleId::PathTraversal, {3}, 90},
      {RuleId::SsjsInjection, {1, 0}, 10},    {RuleId::ReflectedXss, {2}, 10},
      {RuleId::ReflectedXss, {1}, 10},        {RuleId::ReflectedXss, {2, 1}, 90},
      {RuleId::ReflectedXss, {0}, 0},         {RuleId::UnsafeFileUpload, {1}, 0},
      {RuleId::UnsafeFileUpload, {2}, 90},    {RuleId::NosqlInjectionMongo, {}, 10},
      {RuleId::BotBlocker, {}, 0},            {RuleId::BotBlocker, {0}, 90},
      {RuleId::MethodTampering, {0}, 90},     {RuleId::PrototypePollution, {}, 0},
  };
  for (const Case& c : cases) {
    const auto matches = of_kinds(c.kinds);
    EXPECT_EQ(rule_for(c.rule)->score(matches), c.score) << rule_name(c.rule) << " with " << matches.size();
  }
}

}  // namespace
}  // namespace torvane
