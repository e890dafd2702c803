// Translation of the library's regular-expression dialect (Unicode-aware \d \s \w \b, escaped
// punctuation as the plain character) into RE2 syntax, once per pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::text {

struct TranslatedRegex {
  // The RE2 pattern, with every \b rewritten into the characters around it.
  std::string re2_pattern;
  // Whether match positions and captures are exact: not when a \b was rewritten, because the
  // rewrite consumes a neighbouring character, which moves the match (yes/no answers stay exact).
  bool reports_positions = true;
  // The largest finite upper bound of a counted repetition (x{m,n}), 0 when there is none. A wide
  // counter such as .{0,128} multiplies the states of an automaton that runs it beside other patterns.
  std::uint32_t widest_counter = 0;
};

// Throws torvane::Failure for a pattern that is not valid, uses syntax the translator does not
// support, or holds a \b that cannot be rewritten exactly.
TranslatedRegex translate_regex(std::string_view pattern);

}  // namespace torvane::text
