// Signature lists: a rule's fixed table of patterns, each guarded by cheap prerequisites on the
// input (its length and which ASCII characters it holds), and the matcher that runs a table over
// a text.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/input_traits.h"
#include "core/evaluation/rules/rule.h"
#include "text/literal_searcher.h"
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

// Calls f(i) for each set bit i of bits, lowest first.
template <typename F>
void for_each_bit(std::uint64_t bits, F&& f) {
  for (; bits != 0; bits &= bits - 1) f(static_cast<std::size_t>(std::countr_zero(bits)));
}

// A table compiled once by a rule's config(): the table itself, its prerequisites as bit masks, a
// set of its patterns, and the literals each pattern's matches must hold, found by one
// multi-literal search so that most patterns are ruled out before they run.
class CompiledSignatures {
 public:
  // At most this many signatures per table, and this many distinct required literals.
  static constexpr std::size_t MAX_SIGNATURES = 64;
  static constexpr std::size_t MAX_LITERALS = 256;

  // Throws Failure on the first pattern that does not compile.
  explicit CompiledSignatures(std::span<const StaticSignature> table);
  CompiledSignatures(const CompiledSignatures&) = delete;
  CompiledSignatures& operator=(const CompiledSignatures&) = delete;

  std::span<const StaticSignature> table() const { return table_; }

  // The bit of each signature (by table index) whose prerequisites the input meets.
  std::uint64_t candidates(std::size_t text_length, const AsciiSet& ascii_set, std::uint8_t input_type) const;

  // The bits of the signatures whose minimum length is at most `length`.
  std::uint64_t fitting(std::size_t length) const {
    return length < by_length_.size() ? by_length_[length] : by_length_.back();
  }

  const text::Regex& pattern(std::size_t index) const { return patterns_.member(index); }

  // All the table's patterns at once.
  const text::RegexSet& patterns() const { return patterns_; }

  // The required literals of all the table's patterns, numbered as the searcher numbers them.
  const text::LiteralSearcher& literals() const { return literals_; }

  // Of the signatures in `bits`, those that need no literal or find each of the literals they need
  // present: present(literal number) tells whether a literal occurs in the text.
  template <typename Present>
  std::uint64_t with_literals(std::uint64_t bits, Present&& present) const {
    std::uint64_t kept = bits & ~filtered_;
    for_each_bit(bits & filtered_, [&](std::size_t i) {
      for (std::size_t e = entry_start_[i]; e < entry_start_[i + 1]; ++e) {
        bool any = false;
        for (std::size_t k = literal_start_[e]; k < literal_start_[e + 1] && !any; ++k)
          any = present(entry_literals_[k]);
        if (!any) return;
      }
      kept |= std::uint64_t{1} << i;
    });
    return kept;
  }

  // The signatures that need literals.
  std::uint64_t filtered() const { return filtered_; }

  // The signatures whose pattern holds no assertion (^ $ \A \z \b \B): each of them matches every
  // text that contains a text it matches.
  std::uint64_t without_assertions() const { return without_assertions_; }

 private:
  struct Literals;
  static Literals literals_of(std::span<const StaticSignature> table);
  CompiledSignatures(std::span<const StaticSignature> table, Literals&& literals);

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
  std::vector<std::uint64_t> by_length_;  // fitting(length) up to the longest minimum length
  text::RegexSet patterns_;
  // Signature i needs, for each entry e in [entry_start_[i], entry_start_[i + 1]), one of the literals
  // entry_literals_[k] for k in [literal_start_[e], literal_start_[e + 1]).
  std::vector<std::uint32_t> entry_start_;
  std::vector<std::uint32_t> literal_start_;
  std::vector<std::uint32_t> entry_literals_;
  std::uint64_t filtered_ = 0;
  std::uint64_t without_assertions_ = 0;
  text::LiteralSearcher literals_;
};

// Of the signatures in `candidates`, those whose pattern matches the text, as bits.
std::uint64_t matching_signatures(const CompiledSignatures& list, std::string_view text, std::uint64_t candidates);

// The matches {identifier, kind} of the signatures in `matched`, in table order.
Matches signature_matches(const CompiledSignatures& list, std::uint64_t matched);

// Nothing, or the matches {identifier, kind} in table order. For each signature, in this order:
// the text is at least its minimum length; the input type t is not excluded (with t = 0, a
// signature is passed over when it excludes some d that has none of the bits 1, 2, 8); every
// all-of character is ASCII and in ascii_set; some any-of character is ASCII and in ascii_set;
// the pattern matches anywhere in text. ascii_set is that of the whole input, which text may be a
// part of.
std::optional<Matches> match_signatures(const CompiledSignatures& list, std::string_view text,
                                        const AsciiSet& ascii_set, std::uint8_t input_type);

}  // namespace torvane
