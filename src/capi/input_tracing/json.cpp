// evaluate_json: every key and string value of a JSON body against the selected rules.
#include "core/evaluation/input_analysis/json.h"

#include "capi/input_tracing/body.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::input_tracing::json";
}

extern "C" int32_t evaluate_json(const char* input, uint64_t rules_mask, uint8_t prefer_worth_watching,
                                 uint64_t* out_count, CEvalResult** out_results) {
  return quillmar_c::evaluate_body("evaluate_json", LOG_TARGET, torvane::evaluate_json_body, input, rules_mask,
                                   prefer_worth_watching, out_count, out_results);
}
