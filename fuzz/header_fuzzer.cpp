// evaluate_header_input with any name and value (invalid UTF-8 included) and any rule mask.
//
// Bytes: flags (bit 0: raw 64-bit mask, bit 1: prefer_worth_watching), mask (u64), then the name and
// the value, each up to a NUL.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  std::uint64_t mask = in.u64();
  if ((flags & 1) == 0) mask %= 2048;
  const std::string name = in.text(), value = in.text();

  std::uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate_header_input(name.c_str(), value.c_str(), mask, flags >> 1, &count, &results);
  if (!fuzz::valid_utf8(name)) {
    fuzz::check(status == -1, "invalid UTF-8 name accepted");
    return fuzz::expect_failure("Failed to convert header_name string: "), 0;
  }
  if (!fuzz::valid_utf8(value)) {
    fuzz::check(status == -1, "invalid UTF-8 value accepted");
    return fuzz::expect_failure("Failed to convert header_value string: "), 0;
  }
  const auto rules = fuzz::rule_bits(mask, false);
  if (rules.empty()) {
    fuzz::check(status == -1, "rule set accepted");
    return fuzz::expect_failure("Failed _evaluate_header_input: Failed to convert rule_set", true), 0;
  }
  fuzz::check(status == 0, "a valid call failed");
  fuzz::expect_no_failure();
  fuzz::findings(results, count, rules, true);
  for (std::uint64_t i = 0; i < count; ++i) {
    fuzz::check(results[i].input_type == 4, "header finding of another type");
    // The bot blocker's finding, when there is one, is the only finding.
    if (results[i].rule == 64) fuzz::check(count == 1 && results[i].score == 90, "bot finding among others");
  }
  free_eval_result(results);
  return 0;
}
