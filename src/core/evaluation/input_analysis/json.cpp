/*
 * Walks a JSON body once with the streaming parser and judges each string it reports as a single
 * input: keys as JsonKey and all other strings as JsonValue. The findings of all strings are
 * gathered into one list.
 */
#include "core/evaluation/input_analysis/json.h"

#include "core/evaluation/input_analysis/input.h"
#include "json/parser.h"

namespace torvane {

std::vector<EvalResult> evaluate_json_body(std::string_view body, std::span<const RuleId> rules,
                                           bool prefer_worth_watching) {
  std::vector<EvalResult> results;
  // The parser calls this for each string as it reaches it. Each string's findings are appended at
  // once, so the list keeps document order.
  const auto on_string = [&](const json::Token& token, json::StringRole role) {
    const InputType type = role == json::StringRole::Key ? InputType::JsonKey : InputType::JsonValue;
    std::vector<EvalResult> found = evaluate_single_input(token.content(body), type, rules, prefer_worth_watching);
    results.insert(results.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  };
  // On a parse error, the findings already gathered are dropped with `results`, and only the
  // exception leaves.
  if (const auto error = json::parse(body, on_string))
    throw Failure("Failed evaluate_input", json::debug_rendering(*error));
  return results;
}

}  // namespace torvane
