// RULE_CONFIGS: each rule's configuration, built once per process and only read afterwards.
#pragma once

#include <array>

#include "core/evaluation/rules/rule.h"

namespace torvane {

using RuleConfigs = std::array<const RuleConfig*, RULE_COUNT>;

// Builds the table on first use (concurrent first callers wait for one builder).
const RuleConfigs& rule_configs();

// The configuration at a rule's index; a missing entry is an internal failure.
const RuleConfig& config_for(const Rule& rule);

}  // namespace torvane
