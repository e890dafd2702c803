/*
 * Evaluates one input that is not a header against the selected rules and returns its findings in
 * rule order. Traits are computed once and shared by every rule. A binary input gives no findings,
 * and rules that are unconfigured or do not apply to the input type are skipped. Each remaining
 * rule takes either the worth-watching fast path or full evaluation.
 */
#include "core/evaluation/input_analysis/input.h"

#include "core/agent_config/definitions.h"
#include "core/agent_config/logging.h"
#include "core/is_safe_checkers/binary_data.h"

namespace torvane {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::input";

// Masks the value according to its type before it reaches a log line.
std::string logged(std::string_view input, InputType type) {
  return logging::loggable_value(input, static_cast<std::uint8_t>(type));
}

}  // namespace

std::vector<EvalResult> evaluate_single_input(std::string_view input, InputType input_type,
                                              std::span<const RuleId> rules, bool prefer_worth_watching) {
  const RuleConfigs& configs = rule_configs();
  const InputTraits traits = compute_traits(input, static_cast<std::uint8_t>(input_type));
  std::vector<EvalResult> results;
  if (is_binary_data(input, traits.classes)) {
    LOG_TRACE("check_input - binary data detected, skipping rules. input: {}", logged(input, input_type));
    return results;
  }
  for (const RuleId id : rules) {
    const ConfiguredRule* configured = configured_rule(configs, id);
    if (configured == nullptr || !configured->applies_to(input_type)) continue;
    const Rule& rule = *configured->rule;
    const RuleConfig& config = *configured->config;

    // Rules with a worth-watching check never run full evaluation when it is preferred. A hit
    // gives score 10 with no details, and a miss is not logged.
    if (prefer_worth_watching && rule.has_worth_watching()) {
      if (rule.is_worth_watching(config, input, traits)) {
        results.push_back(EvalResult{{}, 10.0, id, input_type});
        LOG_DEBUG("{} - evaluated '{}'. score: 10. prefer_worth_watching: {}. input: {}", rule_name(id),
                  input_type_name(input_type), true, logged(input, input_type));
      }
      continue;
    }

    // If may_match rules the input out, evaluate is skipped and the rule counts as finding
    // nothing.
    const std::optional<Matches> matches =
        configured->may_match(traits) ? rule.evaluate(config, input, traits) : std::nullopt;
    if (!matches) {
      LOG_TRACE("{} - evaluated '{}'. score: 0. prefer_worth_watching: {}. input: {}", rule_name(id),
                input_type_name(input_type), false, logged(input, input_type));
      continue;
    }
    // Score from the rule's scoring of all matches; each match's text becomes one detail.
    EvalResult& result = results.emplace_back(EvalResult{{}, rule.score(*matches), id, input_type});
    result.details.reserve(matches->size());
    for (const RuleMatch& match : *matches) result.details.push_back(match.text);
    LOG_DEBUG("input: {}, {}", logged(input, input_type), fmt::join(result.details, ","));
    LOG_DEBUG("{} - evaluated '{}'. score: {}. prefer_worth_watching: {}. input: {}", rule_name(id),
              input_type_name(input_type), result.score, false, logged(input, input_type));
  }
  return results;
}

}  // namespace torvane
