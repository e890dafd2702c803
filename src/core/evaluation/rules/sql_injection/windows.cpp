#include "core/evaluation/rules/sql_injection/windows.h"

#include <algorithm>
#include <array>

#include "core/evaluation/rules/sql_injection/breakout.h"
#include "core/evaluation/rules/sql_injection/strip.h"
#include "text/utf8.h"

namespace torvane::sql_injection {

namespace {

bool is_separator_control(char c) { return c >= '\x1c' && c <= '\x1f'; }

constexpr std::string_view COMMENT_START = "/*";

// The windows of one input, visited with ascending starts (so their ends never move back): each
// question about a window is answered from positions found once for the whole input.
class Windows {
 public:
  Windows(const CompiledSignatures& signatures, std::string_view s, std::uint64_t prerequisites)
      : signatures_(signatures),
        s_(s),
        prerequisites_(prerequisites),
        matched_whole_(matching_signatures(signatures, s, prerequisites)),
        occurrences_(signatures.literals(), s) {}

  // The signatures whose pattern matches the whole input: the only ones an unchanged window, a
  // substring of the input, can match, since no pattern holds an assertion.
  std::uint64_t matched_whole() const { return matched_whole_; }

  // The matches in the window that starts at byte offset `from`, if any.
  std::optional<Matches> match_at(std::size_t from) {
    const std::size_t to = window_end(from);
    const std::string_view window = s_.substr(from, to - from);
    if (window.size() < MIN_WINDOW_BYTES) return std::nullopt;  // stripping and replacing only shorten it

    std::uint64_t candidates = prerequisites_ & signatures_.fitting(window.size());
    const bool may_change = holds_comment_start(from, to) || holds_separator_control(from, to);
    if (!may_change) candidates &= matched_whole_;
    if ((candidates & signatures_.filtered()) != 0) {
      if (!reading_) {
        std::fill_n(last_start_.begin(), signatures_.literals().pattern_count(), 0);
        reading_ = true;
      }
      occurrences_.read_to(to, [&](std::uint32_t literal, std::size_t end) {
        last_start_[literal] = end - signatures_.literals().literal_length(literal) + 1;
      });
      candidates =
          signatures_.with_literals(candidates, [&](std::uint32_t literal) { return last_start_[literal] > from; });
    }
    if (candidates == 0) return std::nullopt;

    std::string_view text = window;
    if (may_change) {
      text = strip_block_comments(window, stripped_);
      text = replace_separator_controls(text, replaced_);
      if (text.size() < MIN_WINDOW_BYTES) return std::nullopt;
    }
    if (text.data() == window.data() && text.size() == window.size()) candidates &= matched_whole_;
    candidates &= signatures_.fitting(text.size());

    std::uint64_t matched = 0;
    for_each_bit(candidates, [&](std::size_t i) {
      if (signatures_.pattern(i).is_match(text)) matched |= std::uint64_t{1} << i;
    });
    if (matched == 0) return std::nullopt;
    return signature_matches(signatures_, matched);
  }

 private:
  // The end of the window starting at `from`: after at most WINDOW_CHARS characters.
  std::size_t window_end(std::size_t from) {
    if (from >= end_) {
      end_ = from;
      chars_ = 0;
    } else {
      for (std::size_t i = start_; i < from; ++i)
        if (!text::is_continuation_byte(static_cast<unsigned char>(s_[i]))) --chars_;
    }
    start_ = from;
    while (chars_ < WINDOW_CHARS && end_ < s_.size()) {
      end_ += text::utf8_sequence_length(static_cast<unsigned char>(s_[end_]));
      ++chars_;
    }
    if (end_ > s_.size()) end_ = s_.size();
    return end_;
  }

  bool holds_comment_start(std::size_t from, std::size_t to) {
    if (next_comment_ < from || !comments_searched_) {
      next_comment_ = s_.find(COMMENT_START, from);
      comments_searched_ = true;
    }
    return next_comment_ != std::string_view::npos && next_comment_ + COMMENT_START.size() <= to;
  }

  bool holds_separator_control(std::size_t from, std::size_t to) {
    if (next_control_ < from || !controls_searched_) {
      controls_searched_ = true;
      next_control_ = from;
      while (next_control_ < s_.size() && !is_separator_control(s_[next_control_])) ++next_control_;
    }
    return next_control_ < to;
  }

  const CompiledSignatures& signatures_;
  std::string_view s_;
  std::uint64_t prerequisites_;
  std::uint64_t matched_whole_;

  std::size_t start_ = 0, end_ = 0, chars_ = 0;  // the last window, and its length in characters
  // The first comment start and separator control at or after the last window's start.
  std::size_t next_comment_ = 0, next_control_ = 0;
  bool comments_searched_ = false, controls_searched_ = false;

  text::LiteralSearcher::OccurrenceReader occurrences_;
  // Per literal, 1 + the start of its latest occurrence read (0: none), set up on first use.
  std::array<std::size_t, CompiledSignatures::MAX_LITERALS> last_start_;
  bool reading_ = false;

  std::string stripped_, replaced_;
};

}  // namespace

std::string_view replace_separator_controls(std::string_view text, std::string& storage) {
  std::size_t i = 0;
  while (i < text.size() && !is_separator_control(text[i])) ++i;
  if (i == text.size()) return text;
  storage.assign(text.substr(0, i));
  while (i < text.size()) {
    if (is_separator_control(text[i])) {
      storage.push_back(' ');
      while (i < text.size() && is_separator_control(text[i])) ++i;
    } else {
      storage.push_back(text[i++]);
    }
  }
  return storage;
}

std::optional<Matches> match_in_windows(const CompiledSignatures& signatures, std::string_view s,
                                        const InputTraits& traits) {
  const std::uint64_t prerequisites = signatures.candidates(s.size(), traits.ascii_set, traits.input_type);
  if (prerequisites == 0) return std::nullopt;  // a window is never longer than the input
  Windows windows(signatures, s, prerequisites);
  // When nothing in the input can be stripped or replaced, every window is unchanged.
  if (windows.matched_whole() == 0 && s.find(COMMENT_START) == std::string_view::npos &&
      std::none_of(s.begin(), s.end(), is_separator_control))
    return std::nullopt;
  std::optional<Matches> found;
  for_each_breakout(s, [&](std::size_t start, std::size_t) {
    // The window begins after the match's first character.
    found = windows.match_at(start + text::utf8_sequence_length(static_cast<unsigned char>(s[start])));
    return !found.has_value();
  });
  return found;
}

}  // namespace torvane::sql_injection
