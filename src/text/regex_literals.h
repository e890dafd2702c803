// What every match of a pattern must contain: literal texts found by reading the pattern's syntax
// tree, so that a multi-literal search over a text can rule a pattern out before it runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvane::text {

struct RequiredLiterals {
  // Every match of the pattern, in any UTF-8 text, holds at least one text of each entry as a
  // substring, comparing ASCII letters without regard to case (the texts are in lower case; other
  // bytes compare exactly). The texts are never empty and never hold a space, so replacing parts
  // of a text by spaces never makes one of them appear. No entries: nothing is required.
  std::vector<std::vector<std::string>> all_of_any;
  // Whether the pattern holds an assertion (^ $ \A \z \b \B). A pattern without one that matches
  // a text also matches every text that contains it.
  bool has_assertions = false;
};

// Throws torvane::Failure for a pattern that does not parse.
RequiredLiterals required_literals(std::string_view pattern);

}  // namespace torvane::text
