// evaluate_urlencoded: no body is malformed.
#include "fuzz/body_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Input types 8 and 9 are the parameter key and value; the lambda returns no text for any body.
  fuzz::fuzz_body(data, size, evaluate_urlencoded, 8, 9, [](std::string_view) { return std::optional<std::string>(); });
  return 0;
}
