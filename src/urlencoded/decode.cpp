#include "urlencoded/decode.h"

#include <cstdint>
#include <optional>

namespace torvane::urlencoded {

namespace {

// The value of a hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A code point from 0 to 255 written as UTF-8.
void append_latin1(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

class Decoder {
 public:
  std::vector<Pair> run(std::string_view body) {
    // Every character that means something here is ASCII, and the bytes of a multi-byte character
    // are never ASCII: walking bytes gives the same texts as walking characters.
    std::size_t i = 0;
    while (i < body.size()) {
      if (state_ == State::PairEnd) {
        emit_pair();
        state_ = State::Key;
      }
      if (state_ != State::Escape) {  // a run of characters that are taken as they are
        const std::size_t end = plain_run_end(body, i);
        target().append(body.data() + i, end - i);
        i = end;
        if (i == body.size()) break;
      }
      handle(body[i++]);
    }
    if (state_ == State::Escape) {
      target().push_back('%');
      if (first_digit_) target().push_back(*first_digit_);
    }
    emit_pair();
    return std::move(pairs_);
  }

 private:
  enum class State : std::uint8_t { Key, Value, Escape, PairEnd };

  // Where the characters that the key or value state appends unchanged end.
  std::size_t plain_run_end(std::string_view body, std::size_t i) const {
    const bool in_key = state_ == State::Key;
    while (i < body.size()) {
      const char c = body[i];
      if (c == '%' || c == '&' || c == '+' || (c == '=' && in_key)) break;
      ++i;
    }
    return i;
  }

  void handle(char c) {
    switch (state_) {
      case State::Key:
      case State::Value:
        if (c == '%') {
          escape_target_ = state_;
          first_digit_.reset();
          state_ = State::Escape;
        } else if (c == '&') {
          state_ = State::PairEnd;
        } else if (c == '+') {
          target().push_back(' ');
        } else if (c == '=' && state_ == State::Key) {
          state_ = State::Value;
        } else {
          target().push_back(c);
        }
        return;
      case State::Escape:
        escape(c);
        return;
      case State::PairEnd:
        return;  // resolved before any character is handled
    }
  }

  void escape(char c) {
    const int value = hex_value(c);
    if (value >= 0 && !first_digit_) {
      first_digit_ = c;
      return;
    }
    if (value >= 0) {
      append_latin1(target(), static_cast<unsigned>(16 * hex_value(*first_digit_) + value));
    } else {
      // Not an escape: the text as written, and c taken literally whatever it is.
      target().push_back('%');
      if (first_digit_) target().push_back(*first_digit_);
      target().push_back(c);
    }
    state_ = escape_target_;
  }

  // The text characters go to: the key or the value, also while an escape is open.
  std::string& target() {
    const State owner = state_ == State::Escape ? escape_target_ : state_;
    return owner == State::Key ? key_ : value_;
  }

  void emit_pair() {
    if (!key_.empty() || !value_.empty()) pairs_.push_back(Pair{std::move(key_), std::move(value_)});
    key_.clear();
    value_.clear();
  }

  State state_ = State::Key;
  State escape_target_ = State::Key;
  std::optional<char> first_digit_;
  std::string key_;
  std::string value_;
  std::vector<Pair> pairs_;
};

}  // namespace

std::vector<Pair> decode(std::string_view body) { return Decoder().run(body); }

}  // namespace torvane::urlencoded
