// Regular expressions in the library's dialect (Unicode-aware \d \s \w \b, `.` without \n unless
// (?s), `$` only at the very end unless (?m), (?i) with Unicode simple case folding), on RE2:
// linear time in the length of the text for every pattern and input.
//
// A Regex or RegexSet holds only its pattern texts and their translations, built once and shared
// read-only by all threads. The compiled RE2 objects live in the per-call workspaces of
// base/workspace.h: each concurrent call searches with its own copy, because RE2 serializes the
// searches of all threads that share one object on its cache lock, and the copies are kept in the
// pool between calls. Shared instances are meant to be built once and never destroyed; destroying
// one frees the compiled copies in the idle workspaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace torvane::text {

// Byte offsets [start, end).
struct Span {
  std::size_t start;
  std::size_t end;
  bool operator==(const Span&) const = default;
};

class Regex {
 public:
  // Translates and compiles; throws torvane::Failure with the error text on a bad pattern or on a
  // \b that cannot be rewritten exactly.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Whether the pattern matches anywhere in text.
  bool is_match(std::string_view text) const;

  // Successive non-overlapping leftmost-first matches, left to right. An empty match right after
  // the previous match is skipped, and the search after an empty match resumes one character
  // later, so empty matches never split a character. f returns false to stop early.
  // Each search starts where the previous match ended, so the whole call is linear only for
  // patterns whose match end is decided a bounded distance past the match (as for every pattern
  // the rules search this way); `\w+\d|\w` over a run of letters rescans the rest for every match.
  template <typename F>
  requires std::is_invocable_r_v<bool, F&, Span>
  void for_each_match(std::string_view text, F&& f) const {
    for_each_match_impl(text, &call<std::remove_reference_t<F>>, &f);
  }

  std::vector<Span> find_all(std::string_view text) const;

  // The match of the pattern searched in the slice text[start..] (the patterns used this way begin
  // with ^): group 0 first, then one entry per capture group, nothing for a group that did not
  // take part. Offsets are relative to start, which must be a character boundary.
  std::optional<std::vector<std::optional<Span>>> captures_at(std::string_view text, std::size_t start) const;

  // text with every match (as for_each_match gives them) replaced by the replacement, taken
  // literally.
  std::string replace_all(std::string_view text, std::string_view literal_replacement) const;

  // The pattern as written.
  const std::string& pattern() const { return pattern_; }

  // The RE2 pattern it runs, and whether it reports positions: a pattern that holds a \b answers
  // only yes/no tests, and the operations that report positions fail.
  const std::string& translation() const { return translation_; }
  bool reports_positions() const { return reports_positions_; }

 private:
  using Callback = bool (*)(void* f, Span span);
  template <typename F>
  static bool call(void* f, Span span) {
    return std::invoke(*static_cast<F*>(f), span);
  }
  void for_each_match_impl(std::string_view text, Callback callback, void* f) const;

  // A member of a RegexSet: translated here; compiled on its first search of its own, since the
  // set's compilation already proves the pattern.
  struct SetMember {};
  Regex(std::string_view pattern, SetMember);

  friend class RegexSet;
  std::string pattern_;
  std::string translation_;
  bool reports_positions_;
  std::uint32_t widest_counter_;
  std::size_t slot_;
};

// A table of patterns tested together: one scan of the text tells which of them match.
//
// A pattern with a wide counted repetition (.{0,128}) is tested on its own instead: inside the set's
// automaton its counter multiplies the states of every other pattern, and the automaton keeps
// outgrowing its memory and being rebuilt (on real SQL payloads, 40 times slower than without the
// two such patterns); alone, it runs only on texts that may match it.
class RegexSet {
 public:
  // Throws torvane::Failure naming the first pattern that does not compile.
  explicit RegexSet(std::vector<std::string> patterns);
  ~RegexSet();
  RegexSet(const RegexSet&) = delete;
  RegexSet& operator=(const RegexSet&) = delete;

  // Replaces out with the ascending indices of the patterns that match anywhere in text. When the
  // set's automaton runs out of memory on a text, the patterns are tested one by one instead.
  void matching(std::string_view text, std::vector<int>& out) const;

  // The same answer from each pattern on its own: the fallback of matching().
  void matching_one_by_one(std::string_view text, std::vector<int>& out) const;

  // The same answer as bits (bit i for pattern i), without allocating; at most 64 patterns. Patterns
  // outside `wanted` may be left out of the answer.
  std::uint64_t matching_bits(std::string_view text, std::uint64_t wanted = ~std::uint64_t{0}) const;

  std::size_t size() const { return members_.size(); }
  const Regex& member(std::size_t index) const { return *members_[index]; }

 private:
  // Tests the patterns of the compiled set; false when its automaton ran out of memory.
  bool set_matching(std::string_view text, std::vector<int>& out) const;
  // Whether the k-th member tested on its own matches.
  bool alone_matches(std::size_t k, std::string_view text) const;

  std::vector<std::unique_ptr<Regex>> members_;
  std::vector<int> in_set_;        // the member index of each pattern of the compiled set, in set order
  std::vector<std::size_t> alone_;  // the members tested on their own
  // For each of them, the literals every match holds (each entry: one of its texts, ASCII case
  // ignored), so that a text without them is ruled out by a substring search instead of a scan.
  std::vector<std::vector<std::vector<std::string>>> alone_literals_;
  std::uint64_t alone_bits_ = 0;   // the same, as bits (members below 64)
  std::size_t slot_;          // the compiled set
  std::size_t scratch_slot_;  // the hit list of matching_bits
};

}  // namespace torvane::text
