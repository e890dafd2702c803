/*
 * Decides whether a text is reflected XSS by adding up the scores of the definitions that match
 * it, stopping once the sum reaches 90. match runs the definitions without keywords once each,
 * then walks the keyword searcher's occurrences from left to right and, for each one, the
 * definitions that own that keyword. Findings records every finding and tells match when the
 * threshold is reached, so match can return the findings at once. CompiledXssDefinition compiles
 * the pattern ahead of time and turns the character prerequisites into ASCII masks, tested against
 * the input as received.
 */
#include "core/evaluation/rules/reflected_xss/matcher.h"

#include <vector>

#include "base/failure.h"
#include "core/evaluation/rules/reflected_xss/reflected_xss.h"

namespace torvane::reflected_xss {

namespace {

constexpr float ENOUGH = 90.0f;

// Scores below 10 are kind 0, scores from 10 up to below 90 are kind 2, and 90 or more is kind 3;
// kind 1 never comes from here. A match function that scores 45 gives kind 2.
std::uint8_t kind_of(float score) {
  if (score < 10.0f) return 0;
  if (score < 90.0f) return 2;
  return 3;
}

// The findings so far and the sum of their scores.
class Findings {
 public:
  // Adds a finding; true when the sum has reached 90.
  bool add(const CompiledXssDefinition& d, float score) {
    matches_.push_back(RuleMatch{d.definition().name, kind_of(score)});
    sum_ += score;
    // The sum is never reset within a match, so partial scores add up: 45 plus 45 reaches 90 and
    // ends the match.
    return sum_ >= ENOUGH;
  }
  Matches take() { return std::move(matches_); }

 private:
  Matches matches_;
  float sum_ = 0.0f;
};

}  // namespace

CompiledXssDefinition::CompiledXssDefinition(const XssDefinition& definition)
    : definition_(&definition), has_keywords_(!definition.keywords.empty()) {
  // Only the two pattern methods compile a pattern; for the others pattern_ stays null, and match
  // checks for null before using it.
  if (definition.method == MatchMethod::PatternAnywhere || definition.method == MatchMethod::PatternAfterKeyword)
    pattern_ = std::make_unique<text::Regex>(definition.pattern);
  if (definition.all_of)
    for (const char32_t c : *definition.all_of) {
      // The mask holds ASCII characters only, so a required character beyond ASCII can never be
      // present, and the definition is shut off for good.
      if (c > 127)
        never_ = true;
      else
        all_of_.add(static_cast<unsigned char>(c));
    }
  if (definition.any_of) {
    AsciiSet any;
    for (const char32_t c : *definition.any_of)
      if (c <= 127) any.add(static_cast<unsigned char>(c));
    // An any-of list with no ASCII character leaves an empty mask that no input can share a bit
    // with, so the definition can never match.
    if (any == AsciiSet{}) never_ = true;
    any_of_ = any;
  }
}

bool CompiledXssDefinition::prerequisites_met(const AsciiSet& input_chars) const {
  if (never_) return false;
  // Every all-of bit must be in the input: masking the input with all_of_ must give all_of_ back,
  // in both the low and the high half.
  if ((input_chars.low & all_of_.low) != all_of_.low || (input_chars.high & all_of_.high) != all_of_.high) return false;
  // Without an any-of list there is nothing to test; with one, a single shared bit in either half
  // is enough.
  return !any_of_ || (input_chars.low & any_of_->low) != 0 || (input_chars.high & any_of_->high) != 0;
}

std::optional<Matches> match(const ReflectedXssConfig& config, std::string_view t, const AsciiSet& input_chars) {
  Findings findings;

  // Phase 1: the definitions without keywords, once each.
  for (const CompiledXssDefinition& d : config.definitions) {
    // Definitions with keywords are skipped here and run only in phase 2, once per occurrence of
    // one of their keywords.
    if (d.has_keywords() || !d.prerequisites_met(input_chars)) continue;
    const XssDefinition& definition = d.definition();
    if (definition.method == MatchMethod::KeywordAlone) {
      if (findings.add(d, definition.score)) return findings.take();
    } else if (definition.method == MatchMethod::PatternAnywhere) {
      if (d.pattern() && d.pattern()->is_match(t) && findings.add(d, definition.score)) return findings.take();
    }
  }

  // Phase 2: the keyword occurrences, leftmost-longest from left to right, each with the definitions
  // that own its keyword.
  MatchText text(t);
  std::vector<signed char> matches_anywhere;  // by definition number: unknown (-1), no, yes
  bool enough = false;
  config.keyword_searcher.for_each_match(t, [&](const text::LiteralMatch& occurrence) {
    if (occurrence.pattern >= config.keywords.texts.size()) throw Failure("index out of range");
    const std::string_view keyword = config.keywords.texts[occurrence.pattern];
    const std::size_t a = occurrence.start, b = occurrence.end;
    for (const std::uint32_t number : config.keywords.definitions[occurrence.pattern]) {
      if (number >= config.definitions.size()) throw Failure("index out of range");
      const CompiledXssDefinition& d = config.definitions[number];
      if (!d.prerequisites_met(input_chars)) continue;
      const XssDefinition& definition = d.definition();
      switch (definition.method) {
        case MatchMethod::PatternAnywhere: {
          // The same search over the same text at every occurrence: searched once.
          if (!d.pattern()) break;
          // Allocated only when the first keyword-owned PatternAnywhere definition is reached.
          // Each definition's whole-text search then runs at most once, however many occurrences
          // lead to it.
          if (matches_anywhere.empty()) matches_anywhere.assign(config.definitions.size(), -1);
          if (matches_anywhere[number] < 0) matches_anywhere[number] = d.pattern()->is_match(t) ? 1 : 0;
          if (matches_anywhere[number] == 1) enough = findings.add(d, definition.score);
          break;
        }
        case MatchMethod::KeywordAlone:
          if (definition.score > 0) enough = findings.add(d, definition.score);
          break;
        case MatchMethod::MatchFunction: {
          // The function receives the occurrence's byte range [a, b) and the shared MatchText,
          // whose indexes and cached walks carry over from one occurrence to the next.
          const float score = definition.function(keyword, text, a, b);
          if (score > 0) enough = findings.add(d, score);
          break;
        }
        case MatchMethod::PatternAfterKeyword:
          // Only the text from the end of the occurrence onward is tested.
          if (d.pattern() && d.pattern()->is_match(t.substr(b))) enough = findings.add(d, definition.score);
          break;
      }
      // Returning false stops the searcher. enough stays true so the check after the walk can
      // return the findings.
      if (enough) return false;
    }
    return true;
  });
  // If the occurrences run out before the sum reaches 90, the partial findings are dropped and the
  // match gives nothing.
  if (enough) return findings.take();
  return std::nullopt;
}

}  // namespace torvane::reflected_xss
