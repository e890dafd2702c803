// Signature lists: a rule's fixed table of patterns, each guarded by cheap prerequisites on the
// input (its length and which ASCII characters it holds), and the matcher that runs a table over
// a text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/input_traits.h"
#include "core/evaluation/rules/rule.h"
#include "text/regex.h"

namespace torvane {

// One signature of a rule's table, as written in the rule's source.
struct StaticSignature {
  std::string_view identifier;  // the RuleMatch text when the signature matches
  std::string_view pattern;
  std::uint64_t min_length;                   // bytes; shorter texts are not tested
  std::optional<std::u32string_view> all_of;  // every one must occur in the input
  std::optional<std::u32string_view> any_of;  // at least one must occur in the input
  std::optional<std::span<const std::uint8_t>> excluded_input_types;
  std::uint8_t kind;
  std::uint8_t flag;  // carried along for the rule; the matcher does not read it
};

// A table compiled once by a rule's config(): the table itself, its prerequisites as bit masks and
// one regular-expression set over its patterns.
class CompiledSignatures {
 public:
  // At most this many signatures per table.
  static constexpr std::size_t MAX_SIGNATURES = 64;

  // Throws Failure on the first pattern that does not compile.
  explicit CompiledSignatures(std::span<const StaticSignature> table);

  std::span<const StaticSignature> table() const { return table_; }

  // The bit of each signature (by table index) whose prerequisites the input meets.
  std::uint64_t candidates(std::size_t text_length, const AsciiSet& ascii_set, std::uint8_t input_type) const;

  const text::RegexSet& patterns() const { return patterns_; }

 private:
  // The prerequisites of one signature, judged with a few bit tests.
  struct Prerequisites {
    std::uint64_t min_length = 0;
    bool never = false;  // an all-of character above 127 (an any-of list without ASCII characters is an empty any_of)
    AsciiSet all_of;
    std::optional<AsciiSet> any_of;
    std::array<std::uint64_t, 4> excluded{};  // bit d for each excluded input type d
    bool excluded_without_type = false;       // some excluded d has none of the bits 1, 2, 8
  };

  std::span<const StaticSignature> table_;
  std::vector<Prerequisites> prerequisites_;
  text::RegexSet patterns_;
};

// Nothing, or the matches {identifier, kind} in table order. For each signature, in this order:
// the text is at least its minimum length; the input type t is not excluded (with t = 0, a
// signature is passed over when it excludes some d that has none of the bits 1, 2, 8); every
// all-of character is ASCII and in ascii_set; some any-of character is ASCII and in ascii_set;
// the pattern matches anywhere in text. ascii_set is that of the whole input, which text may be a
// part of.
std::optional<Matches> match_signatures(const CompiledSignatures& list, std::string_view text,
                                        const AsciiSet& ascii_set, std::uint8_t input_type);

}  // namespace torvane
