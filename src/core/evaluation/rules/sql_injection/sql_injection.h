// The sql-injection rule: worth watching, and signatures matched in windows after breakout characters.
#pragma once

#include <span>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::sql_injection {

struct SqlInjectionConfig final : RuleConfig {
  explicit SqlInjectionConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 3;
};

const Rule& rule();

// The 22 signatures, in table order.
std::span<const StaticSignature> signature_table();

// The rule's own regular expressions (worth watching, breakout, comment start, separator controls).
std::vector<std::string_view> rule_patterns();

}  // namespace torvane::sql_injection
