// The XSS matcher: runs the compiled XSS definitions over a text and decides whether it is
// cross-site scripting. Each definition that matches contributes its score; the match ends as soon
// as the scores add up to 90, and gives nothing if the text is exhausted first. Definitions without
// keywords are tried once, in table order; then, for each keyword occurrence from left to right, the
// definitions that own that keyword.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/evaluation/rules/input_traits.h"
#include "core/evaluation/rules/reflected_xss/match_functions/match_functions.h"
#include "core/evaluation/rules/rule.h"
#include "text/regex.h"

namespace torvane::reflected_xss {

enum class MatchMethod : std::uint32_t {
  PatternAnywhere = 0,      // the pattern is searched over the whole text
  KeywordAlone = 1,         // a keyword occurrence is enough
  MatchFunction = 2,        // a match function decides and gives the score
  PatternAfterKeyword = 3,  // the pattern is tested against the text after the keyword occurrence
};

// One row of the rule's definition table.
struct XssDefinition {
  MatchMethod method;
  float score;                                 // 90 for methods 0, 1 and 3; 0 for method 2, whose function scores
  std::string_view pattern;                    // methods 0 and 3
  MatchFunction function;                      // method 2
  std::string_view name;                       // the match text of a finding
  std::optional<std::u32string_view> all_of;   // characters that must all occur in the input
  std::optional<std::u32string_view> any_of;   // characters of which one must occur in the input
  std::span<const std::string_view> keywords;  // empty: the definition has no keywords
};

// A definition as the configuration holds it: its fields, its compiled pattern (methods 0 and 3),
// whether it has keywords, and its character prerequisites as masks over the ASCII set.
class CompiledXssDefinition {
 public:
  // Throws Failure when the pattern does not compile.
  explicit CompiledXssDefinition(const XssDefinition& definition);

  const XssDefinition& definition() const { return *definition_; }
  const text::Regex* pattern() const { return pattern_.get(); }
  bool has_keywords() const { return has_keywords_; }

  // Judged on the characters of the input as received, never on the text being matched: every
  // all-of character is ASCII and present, and some any-of character is ASCII and present.
  bool prerequisites_met(const AsciiSet& input_chars) const;

 private:
  const XssDefinition* definition_;
  std::unique_ptr<text::Regex> pattern_;
  bool has_keywords_;
  bool never_ = false;  // an all-of character beyond ASCII, or an any-of list without ASCII characters
  AsciiSet all_of_;
  std::optional<AsciiSet> any_of_;
};

struct ReflectedXssConfig;

// Nothing, or the findings (definition name, kind from its score: 0 below 10, 2 below 90, 3 from 90)
// that brought the sum to 90. input_chars is the ASCII set of the input as received.
std::optional<Matches> match(const ReflectedXssConfig& config, std::string_view text, const AsciiSet& input_chars);

}  // namespace torvane::reflected_xss
