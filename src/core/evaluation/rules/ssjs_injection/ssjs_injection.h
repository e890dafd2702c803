// The ssjs-injection rule: server-side JavaScript injection, found by its signatures after two cheap
// gates on the input's traits.
#pragma once

#include <span>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::ssjs_injection {

struct SsjsInjectionConfig final : RuleConfig {
  explicit SsjsInjectionConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 4;
};

const Rule& rule();

// The 13 signatures, in table order.
std::span<const StaticSignature> signature_table();

}  // namespace torvane::ssjs_injection
