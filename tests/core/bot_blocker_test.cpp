/*
 * Tests the bad-bot matcher, its pattern table, the bot rule's interface, its rejection of other
 * rules' configurations and the user-agent header check. The bad_bots helper feeds a user agent to
 * match_bad_bot with the bot rule's own configuration and reduces the result to matched names.
 * While doing so it checks that a present result is never empty and that every match has kind 3.
 */
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/agent_config/definitions.h"

namespace torvane::bot_blocker {
namespace {

// The configuration registered for the bot rule, which match_bad_bot requires; another rule's
// configuration makes it throw.
const RuleConfig& bot_config() { return config_for(rule()); }

std::vector<std::string_view> bad_bots(std::string_view user_agent) {
  std::vector<std::string_view> names;
  // An absent result means no match, so the helper returns an empty list; a present result must
  // hold at least one match.
  if (const auto matches = match_bad_bot(bot_config(), user_agent)) {
    EXPECT_FALSE(matches->empty());
    for (const RuleMatch& match : *matches) {
      EXPECT_EQ(match.kind, 3);
      names.push_back(match.text);
    }
  }
  return names;
}

using Names = std::vector<std::string_view>;

TEST(BotBlocker, Matches) {
  struct Case {
    std::string_view user_agent;
    Names expected;
  };
  // Names come back in text order, one per occurrence. Where two patterns end at the same place,
  // as in "BlackWidow", only the longer one is reported.
  const Case cases[] = {
      {"Mozilla/5.0 (compatible; Nikto/2.1.6)", {"Nikto"}},
      {"mj12bot", {"MJ12bot-1"}},
      {"MJ12BOT", {"MJ12bot-3"}},
      {"Mozilla/5.0 (compatible; MJ12bot/v1.4.8)", {"MJ12bot-2"}},
      {"Mj12Bot", {}},  // case-sensitive
      {"nikto", {}},
      {"BlackWidow/1.0", {"BlackWidow"}},  // ends where Widow ends: the longer wins
      {"Widow", {"Widow"}},
      {"Zeus and Nikto", {"Zeus", "Nikto"}},
      {"NiktoZeus", {"Nikto", "Zeus"}},
      {"Nikto Nikto", {"Nikto", "Nikto"}},
      {"WebZIP WebCopier WebZIP", {"WebZIP", "WebCopier", "WebZIP"}},
      {"Go!Zilla GetWeb! masscan/1.3", {"Go!Zilla", "GetWeb!", "masscan/1"}},
      {"Website eXtractor", {"Website eXtractor"}},  // "Extractor" differs in case
      {"Website Extractor", {"Extractor"}},
      {"Teleport Pro/1.29", {"Teleport Pro"}},
      {"crawler-contact@example.com", {"crawler-contact@example.com"}},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", {}},
      {"", {}},
      {"Xenu\xC3\xA9", {"Xenu"}},
  };
  for (const Case& c : cases) EXPECT_EQ(bad_bots(c.user_agent), c.expected) << c.user_agent;
}

TEST(BotBlocker, Table) {
  // Besides pinning a few entries, this checks that names are unique and that each entry is found
  // on its own.
  const auto table = bot_user_agents();
  ASSERT_EQ(table.size(), 93u);
  EXPECT_EQ(table.front().name, "NESSUS");
  EXPECT_EQ(table[6].name, "MJ12bot-1");
  EXPECT_EQ(table[6].pattern, "mj12bot");
  EXPECT_EQ(table[8].pattern, "MJ12BOT");
  EXPECT_EQ(table.back().name, "Zeus");
  std::set<std::string_view> names;
  for (const BotUserAgent& entry : table) {
    EXPECT_EQ(entry.kind, 3);
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // Only the MJ12bot entries have a name that differs from the pattern; they carry the case
    // variants of that bot.
    if (!entry.name.starts_with("MJ12bot-")) {
      EXPECT_EQ(entry.name, entry.pattern);
    }
    // Every entry is found in a value that holds just its pattern.
    EXPECT_FALSE(bad_bots(entry.pattern).empty()) << entry.pattern;
  }
}

TEST(BotBlocker, RuleInterface) {
  const Rule& bot = rule();
  EXPECT_EQ(bot.index(), 6);
  EXPECT_EQ(bot.id(), RuleId::BotBlocker);
  // Of the input type codes 1 to 14, the rule applies only to code 4.
  for (std::uint8_t code = 1; code <= 14; ++code)
    EXPECT_EQ(bot.applies_to(static_cast<InputType>(code)), code == 4) << int(code);
  EXPECT_FALSE(bot.has_worth_watching());
  const InputTraits traits = compute_traits("Nikto", 4);
  EXPECT_FALSE(bot.is_worth_watching(bot_config(), "Nikto", traits));
  EXPECT_FALSE(bot.evaluate(bot_config(), "Nikto", traits).has_value());  // findings come from the matcher
  // Any non-empty match list scores 90 and an empty one scores 0.
  EXPECT_EQ(bot.score(std::vector<RuleMatch>{{"Nikto", 3}}), 90.0);
  EXPECT_EQ(bot.score({}), 0.0);
}

TEST(BotBlocker, OtherConfigurationsAreRejected) {
  // The SQL injection configuration is used here only as a configuration of the wrong kind.
  const RuleConfig& sql = config_for(*rule_for(RuleId::SqlInjection));
  try {
    match_bad_bot(sql, "Nikto");
    FAIL() << "expected a failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "bad RuleConfig");
  }
  // Evaluate also checks the configuration's kind and throws, even though it reports no findings
  // for the right kind.
  EXPECT_THROW(rule().evaluate(sql, "Nikto", compute_traits("Nikto", 4)), Failure);
}

TEST(BotBlocker, UserAgentHeaderName) {
  // The name is compared without regard to case but must otherwise be exact, with no trimming and
  // no prefix.
  EXPECT_TRUE(is_user_agent_header("user-agent"));
  EXPECT_TRUE(is_user_agent_header("User-Agent"));
  EXPECT_TRUE(is_user_agent_header("USER-AGENT"));
  EXPECT_FALSE(is_user_agent_header("user-agent "));
  EXPECT_FALSE(is_user_agent_header("user_agent"));
  EXPECT_FALSE(is_user_agent_header("x-user-agent"));
  EXPECT_FALSE(is_user_agent_header(""));
}

}  // namespace
}  // namespace torvane::bot_blocker
