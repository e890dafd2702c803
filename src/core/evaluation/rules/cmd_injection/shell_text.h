// What the shell scanners share: a cursor over a UTF-8 command that counts characters, tables of
// operators tested longest first, and the frame of the two tokenizers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/token_boundaries.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::cmd_injection {

// The current character of a command: its byte offset and its character (Unicode scalar value)
// index. Every character the scanners compare against is ASCII, and no byte of a multi-byte UTF-8
// sequence is, so the lookahead compares bytes.
class ShellCursor {
 public:
  explicit ShellCursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t index() const { return index_; }
  std::string_view rest() const { return text_.substr(pos_); }
  unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }

  // Whether the character `ahead` characters past the current one is the ASCII character c (all the
  // characters in between being ASCII too, as the callers test them in order).
  bool is(char c, std::size_t ahead = 0) const { return pos_ + ahead < text_.size() && text_[pos_ + ahead] == c; }

  // Tab, line feed, vertical tab, form feed, carriage return, space, and every other Unicode
  // White_Space character.
  bool at_white_space() const {
    const unsigned char b = byte();
    if (b < 0x80) return b == ' ' || (b >= '\t' && b <= '\r');
    std::size_t i = pos_;
    return text::is_white_space(text::decode_utf8(text_, i));
  }

  // Consumes n characters (fewer when the command ends first).
  void advance(std::size_t n = 1) {
    for (; n > 0 && pos_ < text_.size(); --n) {
      pos_ = std::min(text_.size(), pos_ + text::utf8_sequence_length(static_cast<unsigned char>(text_[pos_])));
      ++index_;
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;    // byte offset of the current character
  std::size_t index_ = 0;  // its character index
};

// A shell's operators, in the order they are tested: longest first, the first that matches wins.
// Only the operators that begin with the current character are tried.
template <std::size_t N>
class OperatorTable {
 public:
  explicit constexpr OperatorTable(const std::array<std::string_view, N>& operators) : operators_(operators) {
    for (std::size_t i = 0; i < N; ++i) {
      Candidates& c = by_first_[static_cast<unsigned char>(operators[i].front())];
      c.indices[c.count++] = static_cast<std::uint8_t>(i);
    }
  }

  // The length in characters of the operator at the cursor, or 0 when none is there.
  std::size_t length_at(const ShellCursor& cursor) const {
    const std::string_view rest = cursor.rest();
    if (rest.empty()) return 0;
    const Candidates& c = by_first_[static_cast<unsigned char>(rest.front())];
    for (std::size_t k = 0; k < c.count; ++k)
      if (rest.starts_with(operators_[c.indices[k]])) return operators_[c.indices[k]].size();
    return 0;
  }

 private:
  // The operators that begin with one character, in table order (no character begins more than four).
  struct Candidates {
    std::array<std::uint8_t, 4> indices{};
    std::size_t count = 0;
  };

  std::array<std::string_view, N> operators_;
  std::array<Candidates, 256> by_first_{};
};

// What both tokenizers do at the cursor: give boundaries, until the visitor stops them, and move on.
template <typename State>
class ShellTokenizer {
 public:
  ShellTokenizer(std::string_view command, BoundaryVisitor visit) : cursor_(command), visit_(visit) {}

 protected:
  bool more() const { return !cursor_.at_end() && !stopped_; }

  void boundary() {
    if (!visit_(cursor_.index())) stopped_ = true;
  }

  // A boundary at the current character; `characters` characters are consumed and the next one is
  // read in `next`.
  void token(std::size_t characters, State next) {
    boundary();
    cursor_.advance(characters);
    state_ = next;
  }

  // An operator of the table at the cursor is a token; the next character is read in `next`.
  template <std::size_t N>
  bool operator_token(const OperatorTable<N>& table, State next) {
    const std::size_t length = table.length_at(cursor_);
    if (length == 0) return false;
    token(length, next);
    return true;
  }

  ShellCursor cursor_;
  State state_{};

 private:
  BoundaryVisitor visit_;
  bool stopped_ = false;
};

// A tokenizer, by the function that hands its boundaries to a visitor.
using ForEachBoundary = void (*)(std::string_view command, BoundaryVisitor visit);

// The boundaries a tokenizer gives, as a list.
inline std::vector<std::size_t> collect_boundaries(std::string_view command, ForEachBoundary for_each_boundary) {
  std::vector<std::size_t> boundaries;
  boundaries.reserve(command.size() / 8);  // about one token in eight bytes: few regrowths
  for_each_boundary(command, [&boundaries](std::size_t boundary) {
    boundaries.push_back(boundary);
    return true;
  });
  return boundaries;
}

}  // namespace torvane::cmd_injection
