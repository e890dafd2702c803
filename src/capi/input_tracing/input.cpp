// evaluate_input: one input value against the selected rules.
#include "capi/eval_results.h"
#include "capi/guard.h"
#include "core/evaluation/input_analysis/input.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::input_tracing::input";
}

extern "C" int32_t evaluate_input(const char* input, uint64_t input_type, uint64_t rule_set, uint8_t prefer_worth_watching,
                                  uint64_t* out_count, CEvalResult** out_results) {
  return quillmar_c::guarded("evaluate_input", LOG_TARGET, int32_t{-1}, [&] {
    const std::string_view text =
        quillmar_c::c_text(input, "assertion failed: !input.is_null()", "Failed to convert input string");
    // An input_type code with no matching type fails the call before the rule set is even
    // converted.
    const auto type = torvane::input_type_from_code(input_type);
    if (!type) throw torvane::Failure("Failed evaluate_input", "Failed to convert input_type");
    const auto rules = quillmar_c::rules_from_rule_set(rule_set);
    // A rule_set of 0 selects nothing and fails here, so an evaluation never runs with no rules.
    if (rules.empty()) throw torvane::Failure("Failed evaluate_input", "Failed to convert rule_set");
    quillmar_c::require(out_count != nullptr, "assertion failed: !out_count.is_null()");
    quillmar_c::require(out_results != nullptr, "assertion failed: !out_results.is_null()");
    // The findings reach the caller as one process-heap block, which is released with
    // free_eval_result.
    quillmar_c::write_eval_results(torvane::evaluate_single_input(text, *type, rules, quillmar_c::c_bool(prefer_worth_watching)),
                                   out_count, out_results);
    return int32_t{0};
  });
}
