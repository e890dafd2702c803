// Header evaluation: one request header, name and value, against the selected rules.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/rule.h"

namespace torvane {

// Findings in rule bit order, all of input type HeaderValue. A safe header (header_is_safe) or a
// binary value gives none. For a "user-agent" header with bot-blocker selected, the bot blocker's
// answer is the whole answer: its one finding (the first bot named) or nothing at all.
std::vector<EvalResult> check_header(std::string_view name, std::string_view value, std::span<const RuleId> rules,
                                     bool prefer_worth_watching);

}  // namespace torvane
