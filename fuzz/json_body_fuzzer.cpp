// evaluate_json: a body fails exactly when the parser rejects it, with the parser's error.
#include "fuzz/body_fuzzer.h"
#include "json/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_body(data, size, evaluate_json, 5, 6, [](std::string_view body) -> std::optional<std::string> {
    const auto error = torvane::json::parse(body, [](const torvane::json::Token&, torvane::json::StringRole) {});
    if (!error) return std::nullopt;
    return "Failed evaluate_input: " + torvane::json::debug_rendering(*error);
  });
  return 0;
}
