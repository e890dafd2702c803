// Single-input evaluation: one input text of one input type against a list of selected rules.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/rule.h"

namespace torvane {

// Findings, at most one per rule, in the order of `rules`. Values that name no rule are passed over.
std::vector<EvalResult> evaluate_single_input(std::string_view input, InputType input_type,
                                              std::span<const RuleId> rules, bool prefer_worth_watching);

}  // namespace torvane
