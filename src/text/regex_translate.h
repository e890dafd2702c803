// Translation of the library's regular-expression dialect (Unicode-aware \d \s \w \b, escaped
// punctuation as the plain character) into RE2 syntax, once per pattern.
#pragma once

#include <string>
#include <string_view>

namespace torvane::text {

struct TranslatedRegex {
  // The RE2 pattern, with every \b rewritten into the characters around it.
  std::string re2_pattern;
  // Whether match positions and captures are exact: not when a \b was rewritten, because the
  // rewrite consumes a neighbouring character, which moves the match (yes/no answers stay exact).
  bool reports_positions = true;
};

// Throws torvane::Failure for a pattern that is not valid, uses syntax the translator does not
// support, or holds a \b that cannot be rewritten exactly.
TranslatedRegex translate_regex(std::string_view pattern);

}  // namespace torvane::text
