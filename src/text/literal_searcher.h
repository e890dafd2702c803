// Multi-literal substring search (Aho–Corasick over a dense byte-class DFA).
//
// Built once over a fixed list of literals, then searched from any number of threads at once:
// a search keeps its state on the stack and never allocates. Positions are byte offsets; the
// pattern number of a match is the literal's position in the list given at construction.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace torvane::text {

// Which match is reported when several literals occur around the same place. Every kind reports
// non-overlapping matches: the next search resumes at the end of the match just reported.
enum class MatchKind {
  // The match that ends first; of the literals ending there, the longest.
  Standard,
  // The match that starts first; of the literals starting there, the one listed first.
  LeftmostFirst,
  // The match that starts first; of the literals starting there, the longest.
  LeftmostLongest,
};

struct LiteralMatch {
  std::uint32_t pattern;  // position of the literal in the construction list
  std::size_t start;      // byte offset of the first matched byte
  std::size_t end;        // byte offset one past the last matched byte
  bool operator==(const LiteralMatch&) const = default;
};

class LiteralSearcher {
 public:
  // Throws torvane::Failure when a literal is empty (it would match everywhere, which no caller
  // wants) or the automaton would outgrow 32-bit state numbers. An empty list is accepted and
  // never matches. With ascii_case_insensitive only A-Z and a-z fold onto each other; every other
  // byte, including bytes of 0x80 and above, compares exactly. Literals that differ only in
  // ASCII case are then duplicates, and of duplicates the one listed first is reported.
  LiteralSearcher(std::span<const std::string_view> literals, MatchKind kind, bool ascii_case_insensitive);
  LiteralSearcher(std::initializer_list<std::string_view> literals, MatchKind kind, bool ascii_case_insensitive);

  // Whether any literal occurs anywhere in text (the same answer for every kind).
  bool is_match(std::string_view text) const;

  // The first match, by this searcher's kind, that starts at or after byte offset from.
  std::optional<LiteralMatch> find(std::string_view text, std::size_t from = 0) const;

  // Calls f(LiteralMatch) for the successive non-overlapping matches from left to right; f
  // returns false to stop (an f returning void sees every match).
  template <typename F>
  void for_each_match(std::string_view text, F&& f) const {
    std::size_t from = 0;
    while (std::optional<LiteralMatch> match = find(text, from)) {
      if constexpr (std::is_void_v<std::invoke_result_t<F&, const LiteralMatch&>>) {
        f(*match);
      } else {
        if (!f(*match)) return;
      }
      from = match->end;
    }
  }

  std::vector<LiteralMatch> find_all(std::string_view text) const;

  // Every occurrence of every literal, overlapping ones included, in the order in which they end
  // (and of those ending at the same byte, the longest first): f(pattern, end) with end the byte
  // offset one past the occurrence. Of literals that are equal after folding only the first one
  // listed is reported.
  template <typename F>
  void for_each_occurrence(std::string_view text, F&& f) const {
    OccurrenceReader(*this, text).read_to(text.size(), f);
  }

  // The same, read in steps: each read_to(to) reports the occurrences that end at or before byte
  // offset `to` and were not reported yet.
  class OccurrenceReader {
   public:
    OccurrenceReader(const LiteralSearcher& searcher, std::string_view text)
        : searcher_(&searcher), text_(text), state_(searcher.start_) {}

    template <typename F>
    void read_to(std::size_t to, F&& f) {
      if (to > text_.size()) to = text_.size();
      while (read_ < to) {
        const std::size_t last = searcher_->advance(text_, read_, to, state_);
        if (last == SIZE_MAX) {
          read_ = to;
          return;
        }
        read_ = last + 1;
        for (std::uint32_t s = state_ / searcher_->class_count_; s != NO_PATTERN; s = searcher_->states_[s].output_link)
          if (searcher_->states_[s].own_pattern != NO_PATTERN) f(searcher_->states_[s].own_pattern, read_);
      }
    }

    std::size_t read() const { return read_; }

   private:
    const LiteralSearcher* searcher_;
    std::string_view text_;
    std::uint32_t state_;
    std::size_t read_ = 0;
  };

  // The length in bytes of a literal.
  std::size_t literal_length(std::uint32_t pattern) const { return lengths_[pattern]; }

  std::size_t pattern_count() const { return pattern_count_; }
  MatchKind kind() const { return kind_; }

 private:
  static constexpr std::uint32_t NO_PATTERN = UINT32_MAX;

  // Per DFA state (indexed by state number, not by premultiplied id).
  struct StateInfo {
    std::uint32_t depth;            // length of the trie path this state stands for
    std::uint32_t own_pattern;      // the literal equal to that path, or NO_PATTERN
    std::uint32_t longest_pattern;  // the longest literal ending here (own or a suffix), or NO_PATTERN
    std::uint32_t longest_len;      // its length (0 when none)
    std::uint32_t output_link;      // the next state along the failure links that owns a literal, or NO_PATTERN
  };

  std::optional<LiteralMatch> find_earliest_end(std::string_view text, std::size_t from) const;
  std::optional<LiteralMatch> find_leftmost(std::string_view text, std::size_t from) const;
  // Index of the first byte at or after from where some literal ends, plus the state reached
  // there; SIZE_MAX when there is none.
  std::size_t scan_to_first_end(std::string_view text, std::size_t from, std::uint32_t& state) const;
  // The same from state `state` (a premultiplied id), reading no further than byte offset to.
  std::size_t advance(std::string_view text, std::size_t from, std::size_t to, std::uint32_t& state) const;

  MatchKind kind_;
  std::size_t pattern_count_ = 0;
  std::uint32_t class_count_ = 0;  // stride of the transition table
  std::uint32_t start_ = 0;        // premultiplied id of the start state
  std::uint32_t match_limit_ = 0;  // premultiplied ids below this are states where a literal ends
  std::uint8_t byte_class_[256] = {};
  std::vector<std::uint32_t> transitions_;  // [state * class_count_ + class] -> premultiplied id
  std::vector<StateInfo> states_;
  std::vector<std::uint32_t> lengths_;  // of each literal
};

}  // namespace torvane::text
