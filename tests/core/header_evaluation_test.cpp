#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/evaluation/input_analysis/header.h"

namespace torvane {
namespace {

constexpr std::string_view SQL_ATTACK = "1' union select 2";
const std::vector<RuleId> SQL = {RuleId::SqlInjection};
const std::vector<RuleId> SQL_AND_BOT = {RuleId::SqlInjection, RuleId::BotBlocker};

struct Finding {
  RuleId rule;
  double score;
  std::vector<std::string_view> details;
  bool operator==(const Finding&) const = default;
};

std::vector<Finding> findings(std::string_view name, std::string_view value, const std::vector<RuleId>& rules,
                              bool prefer_worth_watching = false) {
  std::vector<Finding> out;
  for (const EvalResult& result : check_header(name, value, rules, prefer_worth_watching)) {
    EXPECT_EQ(result.input_type, InputType::HeaderValue);
    out.push_back({result.rule, result.score, result.details});
  }
  return out;
}

const Finding SQL_FINDING{RuleId::SqlInjection, 90.0, {"SQLI-UNION-SELECT"}};

TEST(HeaderEvaluation, SafeHeadersReachNoRule) {
  EXPECT_TRUE(findings("Content-Length", "1234", SQL_AND_BOT).empty());
  EXPECT_TRUE(findings("x-custom", "keep-alive", SQL_AND_BOT).empty());
  EXPECT_TRUE(findings("user-agent", "close", SQL_AND_BOT).empty());  // safe before the bot check
  // Not safe: the name has no check and the value is not a common one.
  EXPECT_EQ(findings("x-custom", SQL_ATTACK, SQL), std::vector<Finding>{SQL_FINDING});
  // Safe-looking for another name only.
  EXPECT_EQ(findings("content-length", SQL_ATTACK, SQL), std::vector<Finding>{SQL_FINDING});
}

TEST(HeaderEvaluation, BotBlockerAnswersAloneForUserAgents) {
  const std::string bots = std::string(SQL_ATTACK) + " Nikto Zeus";
  // The bot blocker's one finding (the first name) replaces the findings of lower rules.
  EXPECT_EQ(findings("User-Agent", bots, SQL_AND_BOT), std::vector<Finding>({{RuleId::BotBlocker, 90.0, {"Nikto"}}}));
  // No bot named: no findings at all, even though sql-injection reported one.
  EXPECT_TRUE(findings("user-agent", SQL_ATTACK, SQL_AND_BOT).empty());
  // Without bot-blocker selected, a user-agent is an ordinary header.
  EXPECT_EQ(findings("user-agent", bots, SQL), std::vector<Finding>{SQL_FINDING});
  // Another header naming a bot: bot-blocker reports nothing there.
  EXPECT_EQ(findings("x-agent", bots, SQL_AND_BOT), std::vector<Finding>{SQL_FINDING});
  EXPECT_TRUE(findings("x-agent", "Nikto", {RuleId::BotBlocker}).empty());
}

TEST(HeaderEvaluation, WorthWatchingFastPath) {
  EXPECT_EQ(findings("x-custom", SQL_ATTACK, SQL, true), std::vector<Finding>({{RuleId::SqlInjection, 10.0, {}}}));
  EXPECT_TRUE(findings("x-custom", "plain words", SQL, true).empty());
}

TEST(HeaderEvaluation, BinaryValuesReachNoRule) {
  const std::string blob(5000, 'A');
  EXPECT_TRUE(findings("x-custom", blob, SQL_AND_BOT).empty());
  EXPECT_TRUE(findings("user-agent", blob + "Nikto", SQL_AND_BOT).empty());
}

TEST(HeaderEvaluation, RulesThatDoNotApplyArePassedOver) {
  EXPECT_TRUE(findings("x-custom", "GET", {RuleId::MethodTampering, RuleId::UnsafeFileUpload}).empty());
}

}  // namespace
}  // namespace torvane
