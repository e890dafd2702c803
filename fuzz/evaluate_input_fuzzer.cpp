// evaluate_input with any text (invalid UTF-8 included), any input type and any rule mask: the call
// fails exactly when an argument is unusable, with that argument's message, and otherwise gives
// well-formed findings, the same on a second call.
//
// Bytes: flags (bit 0: raw 64-bit type, bit 1: raw 64-bit mask, bit 2: prefer_worth_watching),
// type (u64), mask (u64), then the text up to a NUL.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  std::uint64_t type = in.u64(), mask = in.u64();
  if ((flags & 1) == 0) type %= 16;
  if ((flags & 2) == 0) mask %= 2048;
  const bool prefer_worth_watching = (flags & 4) != 0;
  const std::string text = in.text();

  std::uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate_input(text.c_str(), type, mask, flags >> 2, &count, &results);
  if (!fuzz::valid_utf8(text)) {
    fuzz::check(status == -1, "invalid UTF-8 accepted");
    return fuzz::expect_failure("Failed to convert input string: "), 0;
  }
  if (type < 1 || type > 14) {
    fuzz::check(status == -1, "input type accepted");
    return fuzz::expect_failure("Failed evaluate_input: Failed to convert input_type", true), 0;
  }
  const auto rules = fuzz::rule_bits(mask, false);
  if (rules.empty()) {
    fuzz::check(status == -1, "rule set accepted");
    return fuzz::expect_failure("Failed evaluate_input: Failed to convert rule_set", true), 0;
  }
  fuzz::check(status == 0, "a valid call failed");
  fuzz::expect_no_failure();
  const std::string first = fuzz::findings(results, count, rules, true);
  for (std::uint64_t i = 0; i < count; ++i) fuzz::check(results[i].input_type == type, "finding of another type");
  free_eval_result(results);

  fuzz::check(evaluate_input(text.c_str(), type, mask, prefer_worth_watching, &count, &results) == 0, "second call");
  fuzz::check(fuzz::findings(results, count, rules, true) == first, "a second call answered differently");
  free_eval_result(results);
  return 0;
}
