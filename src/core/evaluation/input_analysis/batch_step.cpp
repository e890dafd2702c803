/*
 * Turns a rule mask into rule ids in ascending bit order. For example, mask 5 gives the rules with
 * ids 1 and 4.
 */
#include "core/evaluation/input_analysis/batch_step.h"

namespace torvane {

RuleSelection batch_rules(std::uint64_t mask) {
  constexpr std::uint64_t ALL_RULES = 0x3FF;
  if (mask == 0 || mask > ALL_RULES) throw Failure("Invalid rules specified");
  RuleSelection rules;
  for (std::uint64_t bit = 1; bit <= ALL_RULES; bit <<= 1)
    if (mask & bit) rules.push_back(static_cast<RuleId>(bit));
  return rules;
}

}  // namespace torvane
