// The bot-blocker rule: user agents of known scanners, crawlers and site downloaders, found by a
// multi-literal search over a fixed table of bot names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/evaluation/rules/rule.h"
#include "text/literal_searcher.h"

namespace torvane::bot_blocker {

struct BotUserAgent {
  std::string_view name;     // reported when the entry matches
  std::string_view pattern;  // searched for in the user-agent value, case-sensitively
  std::uint8_t kind;
};

// BOT_USER_AGENTS: the 93 entries, in table order (a match's pattern number is its position here).
std::span<const BotUserAgent> bot_user_agents();

struct BotBlockerConfig final : RuleConfig {
  BotBlockerConfig();
  std::span<const BotUserAgent> table;
  text::LiteralSearcher searcher;  // standard semantics (earliest end, longest there), case-sensitive
};

const Rule& rule();

// Whether a header is the one the bot blocker judges: its name is "user-agent" in any ASCII case.
bool is_user_agent_header(std::string_view name);

// The matcher the header and batch paths call for a "user-agent" header: the non-overlapping matches
// from left to right, each reported where its pattern ends first (the longest pattern ending there);
// nothing when no entry matches. Another rule's configuration fails with "bad RuleConfig".
std::optional<Matches> match_bad_bot(const RuleConfig& config, std::string_view user_agent);

}  // namespace torvane::bot_blocker
