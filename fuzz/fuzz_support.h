// What the fuzz targets share: reading fields from the fuzzer's bytes, checks that abort with a
// message (libFuzzer keeps the input), and the C interface's answers in comparable form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar.h"
#include "text/utf8.h"

namespace fuzz {

// Fields are taken from the front of the fuzzer's bytes; missing bytes read as 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }

  // The next text up to (not including) a NUL byte, or the rest.
  std::string text() {
    const std::size_t end = rest_.find('\0');
    std::string out(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return out;
  }

  std::string_view rest() const { return rest_; }

 private:
  std::uint64_t take(std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes && !rest_.empty(); ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(rest_[0])} << (8 * i);
      rest_.remove_prefix(1);
    }
    return value;
  }

  std::string_view rest_;
};

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) fail(what, detail);
}

// The thread's last error message (consumed), or "" when there is none.
inline std::string take_last_error() {
  const int32_t m = last_error_message_length(), s = last_error_stack_length();
  if (m == 0) return "";
  std::vector<char> message(static_cast<std::size_t>(m)), stack(static_cast<std::size_t>(s) + 1);
  check(last_error_message(message.data(), m, stack.data(), s + 1) == m - 1, "last_error_message");
  return std::string(message.data(), static_cast<std::size_t>(m - 1));
}

// A failed call: its last error must be the expected message (or start with it, for messages that
// append a rendered error).
inline void expect_failure(std::string_view expected_prefix, bool whole = false) {
  const std::string message = take_last_error();
  const bool ok = whole ? message == expected_prefix : message.starts_with(expected_prefix);
  if (!ok) fail("unexpected failure message", message + " (expected " + std::string(expected_prefix) + ")");
}

inline void expect_no_failure() {
  const std::string message = take_last_error();
  check(message.empty(), "a successful call left a last error", message);
}

// The rule-set conversion: the set bits up to 1023 (none when out of range).
inline std::vector<std::uint64_t> rule_bits(std::uint64_t mask, bool body) {
  std::vector<std::uint64_t> bits;
  if (mask > 1023) return bits;
  for (std::uint64_t bit = 1; bit <= 512; bit <<= 1)
    if ((mask & bit) != 0 && !(body && bit == 32)) bits.push_back(bit);
  return bits;
}

inline bool is_rule_score(double score) {
  return score == 0 || score == 10 || score == 60 || score == 90 ||
         (score > 0 && score < 60 && score == static_cast<int>(score));
}

// The findings of an evaluation export as text, after checking the records' own invariants: every
// rule selected, scores that exist, details packed as texts with NULs and zero-filled after them.
inline std::string findings(const CEvalResult* results, std::uint64_t count, const std::vector<std::uint64_t>& rules,
                            bool one_per_rule) {
  check((count == 0) == (results == nullptr), "count and pointer disagree");
  std::string out;
  std::int64_t previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const CEvalResult& r = results[i];
    bool selected = false;
    for (const std::uint64_t bit : rules) selected |= static_cast<std::uint64_t>(r.rule) == bit;
    check(selected, "a finding of a rule that was not selected");
    check(r.input_type >= 1 && r.input_type <= 14, "a finding of an unknown input type");
    check(is_rule_score(r.score), "a score no rule gives");
    if (one_per_rule) check(r.rule > previous, "findings not in ascending rule order");
    previous = r.rule;
    check(r.details[63] == '\0', "details byte 63 set");
    out += std::to_string(r.rule) + "/" + std::to_string(r.input_type) + "/" + std::to_string(r.score) + "/" +
           std::string(r.details, sizeof r.details) + ";";
  }
  return out;
}

inline bool valid_utf8(std::string_view text) { return torvane::text::is_utf8(text); }

}  // namespace fuzz
