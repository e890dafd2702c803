// The cmd-injection rule: worth watching, and command-injection signatures over the whole input.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::cmd_injection {

struct CmdInjectionConfig final : RuleConfig {
  explicit CmdInjectionConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 5;
};

const Rule& rule();

// The 7 signatures, in table order.
std::span<const StaticSignature> signature_table();

}  // namespace torvane::cmd_injection
