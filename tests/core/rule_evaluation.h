// Running one rule over one text the way the evaluation paths do, for the rules' unit tests.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/rule.h"

namespace torvane::testing {

// The rule's evaluation with its own configuration (or the one given) and the text's traits.
inline std::optional<Matches> evaluate_rule(const Rule& rule, std::string_view text, std::uint8_t input_type,
                                            const RuleConfig* config = nullptr) {
  return rule.evaluate(config ? *config : config_for(rule), text, compute_traits(text, input_type));
}

// The match texts, empty when the rule yielded nothing.
inline std::vector<std::string_view> match_texts(const std::optional<Matches>& matches) {
  std::vector<std::string_view> out;
  if (matches)
    for (const RuleMatch& match : *matches) out.push_back(match.text);
  return out;
}

}  // namespace torvane::testing
