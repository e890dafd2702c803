// Conversions shared by the evaluation exports: rule masks into rule lists, findings into CEvalResult.
#pragma once

#include <cstdint>
#include <vector>

#include "core/evaluation/rules/rule.h"
#include "quillmar.h"

namespace quillmar_c {

// Rule-set conversion: the set bits of a mask up to 1023, in ascending order; empty fails.
torvane::RuleSelection rules_from_rule_set(std::uint64_t mask);

// Body-mask conversion: the same, but nosql-injection-mongo (32) never reaches body evaluation.
torvane::RuleSelection rules_from_body_mask(std::uint64_t mask);

// Packs match texts into a details field: each text and a NUL while it fits before byte 63.
void pack_details(const std::vector<std::string_view>& texts, char (&details)[64]);

// Hands findings over as one heap block of CEvalResult records (null and 0 when there are none).
void write_eval_results(const std::vector<torvane::EvalResult>& results, uint64_t* out_count, CEvalResult** out_results);

}  // namespace quillmar_c
