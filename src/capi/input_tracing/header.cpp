// evaluate_header_input: one request header, name and value, against the selected rules.
#include "core/evaluation/input_analysis/header.h"

#include "capi/eval_results.h"
#include "capi/guard.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::input_tracing::header";
}

// Returns 0 with the findings written through out_count and out_results (0 and null when there are
// none). Returns -1 through guarded when a check or the evaluation throws, and the failure becomes
// the thread's last error.
extern "C" int32_t evaluate_header_input(const char* header_name, const char* header_value, uint64_t rule_set,
                                         uint8_t prefer_worth_watching, uint64_t* out_count,
                                         CEvalResult** out_results) {
  return quillmar_c::guarded("evaluate_header_input", LOG_TARGET, int32_t{-1}, [&] {
    // Both pointers are checked here first, so a null name or value fails with these messages
    // before any text conversion is tried.
    quillmar_c::require(header_name != nullptr, "assertion failed: !header_name.is_null()");
    quillmar_c::require(header_value != nullptr, "assertion failed: !header_value.is_null()");
    const std::string_view name = quillmar_c::c_text(header_name, "assertion failed: !header_name.is_null()",
                                                     "Failed to convert header_name string");
    const std::string_view value = quillmar_c::c_text(header_value, "assertion failed: !header_value.is_null()",
                                                      "Failed to convert header_value string");
    // A rule_set of 0 has no set bits, so it gives an empty selection and the call fails before
    // any evaluation.
    const auto rules = quillmar_c::rules_from_rule_set(rule_set);
    if (rules.empty()) throw torvane::Failure("Failed _evaluate_header_input", "Failed to convert rule_set");
    // The output pointers are checked only after the inputs. A call with invalid text and null
    // outputs therefore reports the text error.
    quillmar_c::require(out_count != nullptr, "assertion failed: !out_count.is_null()");
    quillmar_c::require(out_results != nullptr, "assertion failed: !out_results.is_null()");
    // The name and value are views into the caller's strings, so those strings must stay valid
    // until this export returns.
    quillmar_c::write_eval_results(torvane::check_header(name, value, rules, quillmar_c::c_bool(prefer_worth_watching)),
                                   out_count, out_results);
    return int32_t{0};
  });
}
