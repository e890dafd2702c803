// URL-encoded body evaluation: every decoded key is judged as a ParameterKey input and every decoded
// value as a ParameterValue input.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/rule.h"

namespace torvane {

// The findings of the decoded texts in body order (key, value, key, value, ...). Decoding never fails.
std::vector<EvalResult> evaluate_urlencoded_body(std::string_view body, std::span<const RuleId> rules,
                                                 bool prefer_worth_watching);

}  // namespace torvane
