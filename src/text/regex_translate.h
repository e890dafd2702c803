// Translation of the library's regular-expression dialect (Unicode-aware \d \s \w \b, escaped
// punctuation as the plain character) into RE2 syntax, once per pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::text {

struct TranslatedRegex {
  // For unanchored yes/no tests: every \b rewritten into the characters around it.
  std::string yes_no;
  // For searches that report positions and captures: the same pattern, absent when the pattern
  // holds a \b (its rewrite consumes a neighbouring character, which would move the match).
  std::optional<std::string> spans;
};

// Throws torvane::Failure for a pattern that is not valid, uses syntax the translator does not
// support, or holds a \b that cannot be rewritten exactly.
TranslatedRegex translate_regex(std::string_view pattern);

}  // namespace torvane::text
