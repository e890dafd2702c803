// JSON body evaluation: every object key is judged as a JsonKey input and every string value, at any
// depth, as a JsonValue input.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/rule.h"

namespace torvane {

// The findings of all strings of the body, in document order. Each string is the raw text between its
// quotes (escapes are not decoded), judged while the parse runs. A body that is not one well-formed
// JSON value fails with "Failed evaluate_input" and the parser's error, reporting no findings.
std::vector<EvalResult> evaluate_json_body(std::string_view body, std::span<const RuleId> rules,
                                           bool prefer_worth_watching);

}  // namespace torvane
