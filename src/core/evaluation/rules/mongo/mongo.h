// The nosql-injection-mongo rule: NoSQL query injection against a MongoDB query, found by its
// signatures.
#pragma once

#include <span>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::mongo {

struct MongoConfig final : RuleConfig {
  explicit MongoConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 7;
};

const Rule& rule();

// The 2 signatures, in table order.
std::span<const StaticSignature> signature_table();

}  // namespace torvane::mongo
