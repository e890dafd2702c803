#include <gtest/gtest.h>

#include "../signature_rule_helpers.h"
#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/cmd_injection/cmd_injection.h"
#include "core/evaluation/rules/cmd_injection/worth_watching.h"

namespace torvane::cmd_injection {
namespace {

bool worth_watching(std::string_view s) { return is_worth_watching(s, compute_traits(s, 9)); }

TEST(CmdWorthWatching, Table) {
  struct Case {
    std::string_view input;
    bool expected;
  };
  const Case cases[] = {
      {"ls", false},   // shorter than 3
      {"a|b", false},  // no listed command after the separator
      {"a|ls", true},          {"a;whoami", true},
      {"a;whoamix", false},  // the command must be a whole word
      {"$(id;cat x", true},    {"x`echo`", true},
      {"a|xls", true},                               // only the end of the name needs a word boundary
      {"a|lsx", false},        {"bash -c x", true},  // "-" is a shell character; a shell at the start with an argument
      {"  sh -x", true},       {"bash x", false},    // no shell character: the pattern is not even tried
      {"/etc", true},          {"/etcetera", true},  // directory names carry no word boundary
      {"a-C:\\Windows", true}, {"C:\\Windows", false},  // no shell character
      {"hello world", false},
  };
  for (const Case& c : cases) EXPECT_EQ(worth_watching(c.input), c.expected) << c.input;
}

std::optional<Matches> evaluate(std::string_view s, std::uint8_t input_type = 9) {
  return rule_testing::evaluate_rule(rule(), s, input_type);
}

// Every match of the rule has kind 2.
Matches matches(std::initializer_list<std::string_view> identifiers) {
  return rule_testing::matches_of_kind(2, identifiers);
}

TEST(CmdInjectionRule, Signatures) {
  struct Case {
    std::string_view input;
    std::optional<Matches> expected;
  };
  const Case cases[] = {
      {"; cat /etc/passwd", matches({"PIPE-CAT-PWD", "PIPE-CHAINED-OPS"})},
      {"cat /etc/x", matches({"PIPE-CAT-PWD"})},
      {"net user", matches({"CMD-SYSTEM-3"})},  // only a space beyond letters and digits
      {"powershell -e abc", matches({"PIPE-NC-SHELL-2"})},
      {"cmd.exe /c dir", matches({"PIPE-NC-SHELL-2"})},
      {"bash -i >& /dev/tcp/x", matches({"PIPE-NC-SHELL-2"})},
      {"x sc query y", matches({"CMD-SYSTEM-2"})},
      {"reg query HKLM", matches({"CMD-SYSTEM-4"})},
      {"psexec \\\\host", matches({"CMD-SYSTEM-5"})},
      {"a|touch b", matches({"PIPE-CHAINED-OPS"})},
      {"x;/bin/sh", matches({"PIPE-CHAINED-OPS"})},
      {"a|touch;", std::nullopt},  // "touch" needs a character other than ";" after it
      {"a|lsx y", std::nullopt},
      {"abcde", std::nullopt},  // letters only: no pattern runs
      {"a;ls", std::nullopt},   // shorter than 5
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.input), c.expected) << c.input;
}

TEST(CmdInjectionRule, Identity) {
  const Rule& r = rule();
  EXPECT_EQ(r.index(), 4);
  EXPECT_EQ(r.id(), RuleId::CmdInjection);
  EXPECT_TRUE(r.has_worth_watching());
  for (const InputType t : {InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue,
                            InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue,
                            InputType::UrlParameter, InputType::XmlValue})
    EXPECT_TRUE(r.applies_to(t)) << static_cast<int>(t);
  for (const InputType t :
       {InputType::JsonKey, InputType::Method, InputType::UriPath, InputType::MultipartName, InputType::RawBody})
    EXPECT_FALSE(r.applies_to(t)) << static_cast<int>(t);
  EXPECT_EQ(r.score(matches({"PIPE-CAT-PWD"})), 90.0);
  EXPECT_EQ(r.score({}), 0.0);
}

TEST(CmdInjectionRule, AnotherRulesConfigurationFails) {
  const EmptyRuleConfig other;
  const std::string_view s = "; cat /etc/passwd";
  EXPECT_THROW(rule().evaluate(other, s, compute_traits(s, 9)), Failure);
  // Letters and digits alone are rejected before the configuration is looked at.
  EXPECT_EQ(rule().evaluate(other, "abcde", compute_traits("abcde", 9)), std::nullopt);
}

}  // namespace
}  // namespace torvane::cmd_injection
