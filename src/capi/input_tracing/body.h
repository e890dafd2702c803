// What the two body exports share: their argument checks, the body-mask conversion and the hand-over
// of the findings.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "capi/eval_results.h"
#include "capi/guard.h"

namespace quillmar_c {

using BodyEvaluation = std::vector<torvane::EvalResult> (*)(std::string_view body,
                                                            std::span<const torvane::RuleId> rules,
                                                            bool prefer_worth_watching);

// Shared by evaluate_json and evaluate_urlencoded. The checks run in a fixed order (input text,
// then rule mask, then output pointers), so a null input is reported before a bad mask. Returns 0
// once the findings are handed over; on any failure it returns -1 from guarded, which records the
// thread's last error.
inline int32_t evaluate_body(std::string_view export_name, std::string_view export_target, BodyEvaluation evaluation,
                             const char* input, uint64_t rules_mask, uint8_t prefer_worth_watching, uint64_t* out_count,
                             CEvalResult** out_results) {
  return guarded(export_name, export_target, int32_t{-1}, [&] {
    const std::string_view body = c_text(input, "assertion failed: !input.is_null()", "Failed to convert input string");
    // The body conversion drops nosql-injection-mongo (32), so a mask of just 32 gives an empty
    // selection here, as 0 does, and the call fails below.
    const torvane::RuleSelection rules = rules_from_body_mask(rules_mask);
    if (rules.empty()) throw torvane::Failure("Failed to convert rules_mask");
    require(out_count != nullptr, "assertion failed: !out_count.is_null()");
    require(out_results != nullptr, "assertion failed: !out_results.is_null()");
    // Only the lowest bit of prefer_worth_watching counts: 3 reads as true, 2 as false.
    write_eval_results(evaluation(body, rules, c_bool(prefer_worth_watching)), out_count, out_results);
    return int32_t{0};
  });
}

}  // namespace quillmar_c
