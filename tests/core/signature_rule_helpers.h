// Evaluating a signature rule as the evaluation paths do, and the matches it is expected to give.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/rule.h"

namespace torvane::rule_testing {

// With the rule's own configuration and the traits of the whole input.
inline std::optional<Matches> evaluate_rule(const Rule& rule, std::string_view s, std::uint8_t input_type) {
  return rule.evaluate(config_for(rule), s, compute_traits(s, input_type));
}

// One match of the given kind per identifier, in order.
inline Matches matches_of_kind(std::uint8_t kind, std::initializer_list<std::string_view> identifiers) {
  Matches out;
  for (const std::string_view id : identifiers) out.push_back({id, kind});
  return out;
}

}  // namespace torvane::rule_testing
