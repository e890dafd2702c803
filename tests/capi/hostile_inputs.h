// Inputs built to make a matcher work hard: long runs of what a pattern starts with but never
// completes (nested-quantifier and `.*` bait for a backtracking engine), of escape and markup
// prefixes, of separators. Shared by the hostile-input tests (which check the answers) and the
// benchmarks (which check that the cost grows linearly with the length).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

struct Bait {
  const char* name;
  std::uint64_t input_type;
  std::uint64_t rules;
  std::string prefix;  // written once
  std::string unit;    // repeated up to the length
  std::string suffix;  // written once, at the end
};

// Every rule, as a ParameterValue unless the bait targets another input type.
inline const std::vector<Bait>& baits() {
  static const auto* all = new std::vector<Bait>{
      {"quotes", 9, 1023, "", "' ", ""},
      {"sql union without select", 9, 1023, "1 ", "union all ", ""},
      {"sql select without from", 9, 1023, "select ", "a, ", ""},
      {"sql open comments", 9, 1023, "1 ", "/* ", ""},
      {"sql nested parentheses", 9, 1023, "1 or ", "(", " x"},
      {"sql quoted runs", 9, 1023, "a' or '", "1", "' = 'x"},
      {"markup open tags", 9, 1023, "", "<a ", ""},
      {"script never closed", 9, 1023, "<script>", "a ", ""},
      {"event handler names", 9, 1023, "<a ", "onload ", ""},
      {"javascript scheme bait", 9, 1023, "", "javascript ", ""},
      {"function call bait", 9, 1023, "", "alert (", ""},
      {"numeric references", 9, 1023, "", "&#", " "},
      {"ampersand runs", 9, 1023, " ", "&", ";"},
      {"unicode escape zeros", 9, 1023, "\\u{", "0", " "},
      {"hex escapes", 9, 1023, " ", "\\x6", ""},
      {"command substitutions", 9, 1023, "", "$(", " "},
      {"command separators", 9, 1023, "a", "; ", ""},
      {"backticks", 9, 1023, "", "` ", ""},
      {"parent references", 9, 1023, " ", "../", ""},
      {"backslash parents", 9, 1023, " ", "..\\", ""},
      {"upload extensions", 12, 1023, "shell", ".php ", ""},
      {"mongo operators", 9, 1023, "{", "$where: ", "}"},
      {"server-side js", 9, 1023, "", "require(", " "},
      {"spaces", 9, 1023, "x", " ", "x"},
      {"non-ASCII words", 9, 1023, "", "\xC3\xA9t\xC3\xA9 ", ""},
      {"line breaks", 9, 1023, "a", "\n", ""},
  };
  return *all;
}

// The bait written out to at least `length` bytes.
inline std::string build(const Bait& bait, std::size_t length) {
  std::string out = bait.prefix;
  out.reserve(length + bait.unit.size() + bait.suffix.size());
  while (out.size() < length) out += bait.unit;
  return out + bait.suffix;
}

}  // namespace hostile
