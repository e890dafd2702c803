/*
 * Decodes a URL-encoded body into key/value pairs, then judges each key as a ParameterKey input
 * and each value as a ParameterValue input. The findings are concatenated in body order.
 */
#include "core/evaluation/input_analysis/urlencoded.h"

#include "core/evaluation/input_analysis/input.h"
#include "urlencoded/decode.h"

namespace torvane {

namespace {

// Moves every element of `found` onto the end of `results`, keeping the order of both lists.
void append(std::vector<EvalResult>& results, std::vector<EvalResult>&& found) {
  results.insert(results.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace

std::vector<EvalResult> evaluate_urlencoded_body(std::string_view body, std::span<const RuleId> rules,
                                                 bool prefer_worth_watching) {
  std::vector<EvalResult> results;
  // An empty body has no pairs, so it returns before any decoding.
  if (body.empty()) return results;
  // The whole body is decoded before anything is judged.
  for (const urlencoded::Pair& pair : urlencoded::decode(body)) {
    append(results, evaluate_single_input(pair.key, InputType::ParameterKey, rules, prefer_worth_watching));
    append(results, evaluate_single_input(pair.value, InputType::ParameterValue, rules, prefer_worth_watching));
  }
  return results;
}

}  // namespace torvane
