// The two body exports share their frame: any body (invalid UTF-8 included) and any mask.
//
// Bytes: flags (bit 0: raw 64-bit mask, bit 1: prefer_worth_watching), mask (u64), then the body up
// to a NUL.
#pragma once

#include <optional>

#include "fuzz/fuzz_support.h"

namespace fuzz {

using BodyExport = int32_t (*)(const char*, uint64_t, uint8_t, uint64_t*, CEvalResult**);

// `parse_error` gives, for a valid UTF-8 body, the failure message the body itself must cause, if any.
template <typename ParseError>
void fuzz_body(const std::uint8_t* data, std::size_t size, BodyExport evaluate, std::uint64_t key_type,
               std::uint64_t value_type, ParseError&& parse_error) {
  Input in(data, size);
  const std::uint8_t flags = in.u8();
  std::uint64_t mask = in.u64();
  if ((flags & 1) == 0) mask %= 2048;
  const std::string body = in.text();

  std::uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate(body.c_str(), mask, flags >> 1, &count, &results);
  if (!valid_utf8(body)) {
    check(status == -1, "invalid UTF-8 accepted");
    return expect_failure("Failed to convert input string: ");
  }
  const auto rules = rule_bits(mask, true);
  if (rules.empty()) {
    check(status == -1, "rules mask accepted");
    return expect_failure("Failed to convert rules_mask", true);
  }
  if (const std::optional<std::string> error = parse_error(body)) {
    check(status == -1, "malformed body accepted");
    return expect_failure(*error, true);
  }
  check(status == 0, "a valid call failed");
  expect_no_failure();
  findings(results, count, rules, false);
  for (std::uint64_t i = 0; i < count; ++i)
    check(results[i].input_type == key_type || results[i].input_type == value_type, "finding of another type");
  free_eval_result(results);
}

}  // namespace fuzz
