#include "core/agent_config/definitions.h"

#include "base/once.h"

namespace torvane {

namespace {

// Enumerates the rules by position and stores each rule's configuration at that position. The
// configurations are never destroyed: host threads may still be evaluating while the process exits.
RuleConfigs* build_rule_configs() {
  auto* configs = new RuleConfigs{};
  for (std::size_t position = 0; position < RULE_COUNT; ++position) {
    const Rule* rule = rule_for(static_cast<std::int64_t>(1) << position);
    if (rule == nullptr) continue;
    ConfiguredRule& entry = (*configs)[position];
    entry.rule = rule;
    entry.config = rule->config().release();
    entry.required_classes = rule->required_classes();
    for (unsigned type = 1; type <= 14; ++type)
      if (rule->applies_to(static_cast<InputType>(type))) entry.input_types |= 1u << type;
  }
  return configs;
}

}  // namespace

const RuleConfigs& rule_configs() {
  static constinit Once<RuleConfigs> RULE_CONFIGS{[] { return build_rule_configs(); }};
  return RULE_CONFIGS.get();
}

const RuleConfig& config_for(const Rule& rule) {
  const std::size_t index = rule.index();
  if (index >= RULE_COUNT) throw Failure("rule index out of range");
  const RuleConfig* config = rule_configs()[index].config;
  if (config == nullptr) throw Failure("rule configuration missing");
  return *config;
}

}  // namespace torvane
