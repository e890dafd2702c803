// RULE_CONFIGS: each rule's configuration, built once per process and only read afterwards, with what
// the evaluation loops need of its rule resolved once beside it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "core/evaluation/rules/rule.h"

namespace torvane {

// A rule as the evaluation loops run it: the rule, its configuration, the input types it applies to
// and the classes its first step requires, so that turning a rule away costs a bit test instead of
// calls through the rule.
struct ConfiguredRule {
  const Rule* rule = nullptr;
  const RuleConfig* config = nullptr;
  std::uint32_t input_types = 0;       // bit n: the rule applies to input type code n
  std::uint16_t required_classes = 0;  // the rule's first step (Rule::required_classes)

  bool applies_to(InputType type) const { return ((input_types >> static_cast<unsigned>(type)) & 1u) != 0; }
  // Whether the rule's first step lets an input with these traits through to the rest of evaluate().
  bool may_match(const InputTraits& traits) const { return required_classes == 0 || traits.has(required_classes); }
};

// One entry per rule position.
using RuleConfigs = std::array<ConfiguredRule, RULE_COUNT>;

// Builds the table on first use (concurrent first callers wait for one builder).
const RuleConfigs& rule_configs();

// The configuration at a rule's index; a missing entry is an internal failure.
const RuleConfig& config_for(const Rule& rule);

// The entry of one selected rule (a RuleSelection holds only the ten rules' single bits); null for
// any other value.
inline const ConfiguredRule* configured_rule(const RuleConfigs& configs, RuleId id) {
  const auto position = static_cast<std::size_t>(std::countr_zero(static_cast<std::uint16_t>(id)));
  return position < RULE_COUNT && static_cast<RuleId>(1 << position) == id ? &configs[position] : nullptr;
}

}  // namespace torvane
