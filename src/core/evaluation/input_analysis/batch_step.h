// What the plain and the grouped batch share: one input against one selected rule, with the header
// treatment in front of the rules (bot blocker for "user-agent", header_is_safe for the other rules).
// Each path passes the log lines it writes as a `Logs` type of its own (its texts, its target).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/agent_config/definitions.h"
#include "core/agent_config/logging.h"
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"
#include "core/evaluation/rules/rule.h"
#include "core/is_safe_checkers/binary_data.h"
#include "core/is_safe_checkers/header_safety.h"

namespace torvane {

// One input of a batch, read in place from the request.
struct BatchInput {
  BatchInput(std::string_view value, InputType type, std::optional<std::string_view> header_name)
      : value(value),
        type(type),
        header_name(header_name),
        traits(compute_traits(value, static_cast<std::uint8_t>(type), header_name ? &*header_name : nullptr)) {}

  std::string_view value;
  InputType type;
  std::optional<std::string_view> header_name;  // header inputs only
  InputTraits traits;

  bool is_binary() const { return is_binary_data(value, traits.classes); }

  // header_is_safe for a header input, asked once however many rules want to know.
  bool is_safe_header() const {
    if (!safe_header_) safe_header_ = header_is_safe(*header_name, value);
    return *safe_header_;
  }

  // The value and the header name as log lines print them (values of credential headers masked).
  std::string logged() const {
    return logging::loggable_value(value, static_cast<std::uint8_t>(type), header_name.value_or(std::string_view()));
  }
  std::string logged_name() const { return logging::loggable_value(header_name.value_or(std::string_view())); }

 private:
  mutable std::optional<bool> safe_header_;
};

struct BatchFinding {
  std::vector<std::string_view> details;
  double score = 0;
};

// The rules of a batch's mask in ascending bit order; 0 and masks above 1023 fail with "Invalid
// rules specified".
RuleSelection batch_rules(std::uint64_t mask);

// One selected rule on one input. Gives false when the rule does not apply to the input's type (it
// did not run); otherwise true, with `found` set when the rule reported something.
template <typename Logs>
bool run_batch_rule(const BatchInput& input, RuleId id, bool prefer_worth_watching,
                    std::optional<BatchFinding>& found) {
  const ConfiguredRule* configured = configured_rule(rule_configs(), id);
  if (configured == nullptr || !configured->applies_to(input.type)) return false;
  const Rule* rule = configured->rule;
  const RuleConfig& config = *configured->config;

  if (input.header_name) {
    // For a header, bot-blocker is only ever the bot blocker's matcher on a "user-agent" value.
    if (id == RuleId::BotBlocker) {
      if (!bot_blocker::is_user_agent_header(*input.header_name)) return true;
      if (const std::optional<Matches> matches = bot_blocker::match_bad_bot(config, input.value)) {
        found = BatchFinding{{}, 90.0};
        for (const RuleMatch& match : *matches) found->details.push_back(match.text);
        Logs::bad_bot(input);
      } else {
        Logs::no_bad_bot(input);
      }
      return true;
    }
    if (input.is_safe_header()) {
      Logs::safe_header(input);
      return true;
    }
  }

  if (prefer_worth_watching && rule->has_worth_watching()) {
    if (rule->is_worth_watching(config, input.value, input.traits)) {
      found = BatchFinding{{}, 10.0};
      Logs::worth_watching(id, input);
    }
    return true;
  }

  const std::optional<Matches> matches =
      configured->may_match(input.traits) ? rule->evaluate(config, input.value, input.traits) : std::nullopt;
  if (!matches) {
    Logs::nothing_found(id, input);
    return true;
  }
  found = BatchFinding{{}, rule->score(*matches)};
  found->details.reserve(matches->size());
  for (const RuleMatch& match : *matches) found->details.push_back(match.text);
  Logs::found(id, input, *found);
  return true;
}

}  // namespace torvane
