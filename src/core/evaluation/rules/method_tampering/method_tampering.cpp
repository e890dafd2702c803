#include "core/evaluation/rules/method_tampering/method_tampering.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "base/once.h"
#include "core/evaluation/rules/silent_rule.h"

namespace torvane::method_tampering {

namespace {

constexpr std::size_t MIN_LENGTH = 3;
constexpr std::size_t MAX_LENGTH = 16;

// A method of at most 16 bytes, its ASCII lower-case letters turned into upper case, zero-padded and
// seen as two words, which are compared whole.
using Word128 = std::array<std::uint64_t, 2>;

constexpr Word128 upper_cased(std::string_view method) {
  std::array<char, MAX_LENGTH> copy{};
  for (std::size_t i = 0; i < method.size(); ++i) {
    const char c = method[i];
    copy[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::bit_cast<Word128>(copy);
}

// clang-format off
// The known methods, grouped by length in bytes (no known method has 12, 13 or 14 bytes).
constexpr std::array<std::string_view, 31> KNOWN_METHODS = {
    "GET",        "PUT",        "ACL",                                      // 3
    "POST",       "HEAD",       "COPY",       "LOCK",        "MOVE",        // 4
    "LABEL",      "MERGE",      "MKCOL",      "PATCH",       "TRACE",       // 5
    "DELETE",     "REPORT",     "SEARCH",     "UNLOCK",      "UPDATE",      // 6
    "CHECKIN",    "CONNECT",    "OPTIONS",                                  // 7
    "CHECKOUT",   "PROPFIND",                                               // 8
    "PROPPATCH",                                                            // 9
    "MKACTIVITY", "MKCALENDAR", "ORDERPATCH", "UNCHECKOUT",                 // 10
    "MKWORKSPACE",                                                          // 11
    "VERSION-CONTROL",                                                      // 15
    "BASELINE-CONTROL",                                                     // 16
};
// clang-format on

// For each length, the packed known methods of that length: at most five.
struct KnownByLength {
  std::array<std::array<Word128, 5>, MAX_LENGTH + 1> words{};
  std::array<std::size_t, MAX_LENGTH + 1> counts{};

  constexpr KnownByLength() {
    for (const std::string_view method : KNOWN_METHODS)
      words[method.size()][counts[method.size()]++] = upper_cased(method);
  }

  std::span<const Word128> of_length(std::size_t length) const { return {words[length].data(), counts[length]}; }
};

constexpr KnownByLength KNOWN{};

}  // namespace

bool is_method_tampering(std::string_view method) {
  if (method.size() < MIN_LENGTH || method.size() > MAX_LENGTH) return true;
  const Word128 word = upper_cased(method);
  for (const Word128& known : KNOWN.of_length(method.size()))
    if (word == known) return false;
  return true;
}

const Rule& rule() {
  static constinit Once<Rule> instance{
      [] { return new SilentRule(8, input_types({InputType::Method}), false, score_any_match); }};
  return instance.get();
}

}  // namespace torvane::method_tampering
