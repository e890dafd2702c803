// The text one XSS match runs over, together with what the match functions learn about it on the
// way. Many keyword occurrences can lead the JavaScript checks into the same stretch of text (the
// rest of one comment, string or argument), so the places they search for (the next comment end,
// line feed, slash or closing quote) are indexed once per text, and the outcomes of walks that later
// occurrences would repeat are kept: together, all occurrences of a text cost time linear in its
// length. Everything is built on first need; a match that never asks allocates nothing here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/unicode.h"

namespace torvane::reflected_xss {

inline constexpr std::size_t NOWHERE = static_cast<std::size_t>(-1);

// next_char for a character beyond ASCII.
char32_t decode_beyond_ascii(std::string_view text, std::size_t& i);

// The character (Unicode scalar value) that starts at byte offset i < size; i moves past it, never
// beyond the end of the text.
inline char32_t next_char(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return decode_beyond_ascii(text, i);
}

// White_Space, answered for ASCII without a table search.
inline bool is_space(char32_t c) { return c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : text::is_white_space(c); }

// The character that ends at byte offset i > 0; i moves back to its first byte.
char32_t previous_char(std::string_view text, std::size_t& i);

// The positions of a text at which something occurs, answering "the first one at or after i" in
// constant time: one bit per byte, and per block of 64 bytes the first position at or after it.
class Positions {
 public:
  // Calls at(i) once for each position, in increasing order.
  template <typename At>
  Positions(std::size_t size, At&& at) : size_(size), bits_(size / 64 + 1), first_from_block_(size / 64 + 2, NOWHERE) {
    for (std::size_t i = 0; i < size; ++i)
      if (at(i)) bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    index_blocks();
  }

  // The first position at or after from, or NOWHERE.
  std::size_t next(std::size_t from) const;

 private:
  void index_blocks();

  std::size_t size_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::size_t> first_from_block_;
};

// How the rest of a string-expression scan went from some point on (js_string_parser).
struct ScanRest {
  enum class Ends : std::uint8_t {
    Unchanged,       // it set no end offset
    At,              // the last end offset it set is `end`
    AfterLastDigit,  // it stopped in a number at the end of the text, with no digit of its own
  };
  Ends ends = Ends::Unchanged;
  std::size_t end = 0;
};

class MatchText {
 public:
  explicit MatchText(std::string_view text) : text_(text) {}
  MatchText(const MatchText&) = delete;
  MatchText& operator=(const MatchText&) = delete;

  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }

  // The first "*/" that starts at or after from; NOWHERE when there is none.
  std::size_t next_comment_close(std::size_t from);
  std::size_t next_line_feed(std::size_t from);
  std::size_t next_slash(std::size_t from);
  // The first quote character (double quote, single quote or backtick) at or after from that a
  // string opened before from ends at: one not preceded by an odd run of backslashes.
  std::size_t next_closing_quote(char quote, std::size_t from);

  // The JavaScript context check: where the gap after an occurrence ends, by the position right after
  // a block comment the gap passes (NOWHERE: the gap fails).
  std::unordered_map<std::size_t, std::size_t> gap_end_after_comment;

  // The JavaScript context check: what is known about the argument that starts at each position,
  // per closing character (`)` or backtick); one byte of flags per position, sized on first use.
  std::vector<std::uint8_t>& argument_facts(char closing);

  // The JavaScript object member check: whether `]` follows, after whitespace, at a position where
  // string expressions ended (several can end at the same place, before the same long whitespace).
  std::unordered_map<std::size_t, bool> bracket_closes_at;

  // The string-expression scanner: how scans went on from a position and state reached right after
  // a string, regular expression or comment, keyed by position * 8 + state.
  std::unordered_map<std::uint64_t, ScanRest> scan_rest;

 private:
  std::string_view text_;
  std::optional<Positions> comment_closes_, line_feeds_, slashes_;
  std::array<std::optional<Positions>, 3> closing_quotes_;   // double quote, single quote, backtick
  std::array<std::vector<std::uint8_t>, 2> argument_facts_;  // `)`, backtick
};

}  // namespace torvane::reflected_xss
