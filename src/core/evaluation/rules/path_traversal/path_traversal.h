// The path-traversal rule: signatures of traversals and of references to sensitive system locations,
// over the whole input. The sink-time check of file paths is semantic_file_security_bypass.h.
#pragma once

#include <span>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::path_traversal {

struct PathTraversalConfig final : RuleConfig {
  explicit PathTraversalConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 3;
};

const Rule& rule();

// The 4 signatures, in table order.
std::span<const StaticSignature> signature_table();

}  // namespace torvane::path_traversal
