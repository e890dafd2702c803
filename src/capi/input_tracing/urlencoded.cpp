// evaluate_urlencoded: every decoded key and value of a URL-encoded form body against the selected rules.
#include "core/evaluation/input_analysis/urlencoded.h"

#include "capi/input_tracing/body.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::input_tracing::urlencoded";
}

extern "C" int32_t evaluate_urlencoded(const char* input, uint64_t rules_mask, uint8_t prefer_worth_watching,
                                       uint64_t* out_count, CEvalResult** out_results) {
  return quillmar_c::evaluate_body("evaluate_urlencoded", LOG_TARGET, torvane::evaluate_urlencoded_body, input,
                                   rules_mask, prefer_worth_watching, out_count, out_results);
}
