/*
 * Tests the path traversal rule in three ways. A table gives inputs, each with a raw input type
 * and the exact set of signature identifiers it must produce. An identity check covers the rule's
 * index, id, score and the input types it applies to. A last check confirms that evaluating with
 * another rule's configuration throws Failure.
 */
#include <gtest/gtest.h>

#include "../signature_rule_helpers.h"
#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/path_traversal/path_traversal.h"

namespace torvane::path_traversal {
namespace {

// Runs the rule through the shared helper under the given type number; nullopt means nothing
// matched at all, as opposed to an empty set of matches.
std::optional<Matches> evaluate(std::string_view s, std::uint8_t input_type) {
  return rule_testing::evaluate_rule(rule(), s, input_type);
}

// Every match of the rule has kind 2.
Matches matches(std::initializer_list<std::string_view> identifiers) {
  return rule_testing::matches_of_kind(2, identifiers);
}

TEST(PathTraversalRule, Signatures) {
  struct Case {
    std::string_view input;
    std::uint8_t input_type;
    std::optional<Matches> expected;
  };
  // The raw type numbers the table passes. The same input under each type shows that 3000-12
  // ignores the type while 10A-1-1 only fires for PARAMETER.
  constexpr std::uint8_t PARAMETER = 9, URI_PATH = 10, NO_TYPE = 0;
  const Case cases[] = {
      {"../../etc/passwd", PARAMETER, matches({"10A-1-1", "3000-12"})},
      {"../../etc/passwd", URI_PATH, matches({"3000-12"})},  // the other three exclude URI paths
      {"../../etc/passwd", NO_TYPE, matches({"3000-12"})},
      {"file:///etc/passwd", PARAMETER, matches({"10A-1-0A", "3000-12"})},
      {"/etc/hosts", PARAMETER, matches({"10A-1-0B", "3000-12"})},
      {"x /usr", PARAMETER, std::nullopt},  // 10A-1-0B needs the slash after the name
      {"C:\\Windows\\system32\\x", PARAMETER, matches({"10A-1-1"})},
      {"\\\\server\\c$\\x", PARAMETER, matches({"10A-1-1"})},
      {"a/WEB-INF/web.xml", PARAMETER, matches({"3000-12"})},
      {"a\\WEB-INF\\x", URI_PATH, matches({"3000-12"})},
      {"..\\x", PARAMETER, matches({"10A-1-1"})},
      {"hello world", PARAMETER, std::nullopt},  // no special or non-ASCII character: nothing runs
      {"..", PARAMETER, std::nullopt},           // shorter than 3
      {"a.b", PARAMETER, std::nullopt},
  };
  // The input and its type are streamed on failure because several rows share one input and differ
  // only by type.
  for (const Case& c : cases)
    EXPECT_EQ(evaluate(c.input, c.input_type), c.expected) << c.input << " as type " << int{c.input_type};
}

TEST(PathTraversalRule, Identity) {
  const Rule& r = rule();
  EXPECT_EQ(r.index(), 1);
  EXPECT_EQ(r.id(), RuleId::PathTraversal);
  EXPECT_FALSE(r.has_worth_watching());
  // Even an input the table shows matching is not worth watching, in line with has_worth_watching
  // being false.
  EXPECT_FALSE(r.is_worth_watching(config_for(r), "../../etc/passwd", compute_traits("../../etc/passwd", 9)));
  for (const InputType t :
       {InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue, InputType::JsonKey,
        InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
        InputType::UrlParameter, InputType::XmlValue})
    EXPECT_TRUE(r.applies_to(t)) << static_cast<int>(t);
  for (const InputType t : {InputType::Method, InputType::MultipartName, InputType::RawBody})
    EXPECT_FALSE(r.applies_to(t)) << static_cast<int>(t);
  // A single 3000-12 match scores 90.
  EXPECT_EQ(r.score(matches({"3000-12"})), 90.0);
}

TEST(PathTraversalRule, AnotherRulesConfigurationFails) {
  const EmptyRuleConfig other;
  const std::string_view s = "../x";
  // An EmptyRuleConfig is not this rule's own configuration, so evaluation must throw rather than
  // return a result.
  EXPECT_THROW(rule().evaluate(other, s, compute_traits(s, 9)), Failure);
}

}  // namespace
}  // namespace torvane::path_traversal
