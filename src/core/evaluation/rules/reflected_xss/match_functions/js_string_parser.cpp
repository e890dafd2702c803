#include "core/evaluation/rules/reflected_xss/match_functions/js_string_parser.h"

#include <cstdint>
#include <vector>

#include "text/ascii.h"

namespace torvane::reflected_xss {

namespace {

// The scanner's states between tokens. Inside a string, regular-expression literal or comment it
// jumps straight to the character that ends it.
enum class State : std::uint8_t { ExpectOperand, AfterRegex, Number, AfterOperand, AfterPlus };

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// One scan. Scans of different occurrences that reach the same position in the same state right
// after a string, regular expression or comment go on identically, so how the rest went is kept in
// the text's memo (ScanRest) and a later scan that arrives there stops.
class Scan {
 public:
  Scan(MatchText& text, std::size_t start) : text_(text), t_(text.view()), start_(start), e_(start), pos_(start) {}

  std::size_t run() {
    const ScanRest rest = walk();
    remember(rest);
    switch (rest.ends) {
      case ScanRest::Ends::At:
        return rest.end - start_;
      case ScanRest::Ends::AfterLastDigit:
        return last_digit_end_ - start_;
      case ScanRest::Ends::Unchanged:
        break;
    }
    return e_ - start_;
  }

 private:
  // A point where the scan arrived right after a jump, with what had happened up to there.
  struct Visit {
    std::uint64_t key;
    std::size_t ends_set;
    std::size_t last_digit_end;
  };

  ScanRest walk() {
    for (;;) {
      if (pos_ >= t_.size()) return state_ == State::Number ? ScanRest{ScanRest::Ends::AfterLastDigit} : ScanRest{};
      const char b = t_[pos_];
      std::size_t next = pos_;
      const char32_t c = next_char(t_, next);
      const bool space = is_space(c);
      // Every state takes a comment, and goes back to itself after it.
      if (b == '/' && next < t_.size() && (t_[next] == '*' || t_[next] == '/')) {
        if (const std::optional<ScanRest> known = skip_comment()) return *known;
        continue;
      }
      std::optional<ScanRest> known;
      switch (state_) {
        case State::ExpectOperand:
        case State::AfterPlus:
          if (is_quote(b)) {
            const std::size_t close = text_.next_closing_quote(b, next);
            if (close == NOWHERE) return {};  // the string is still open at the end
            set_end(close + 1);
            known = arrive(close + 1, State::AfterOperand);
          } else if (b == '/') {
            const std::size_t close = text_.next_slash(next);
            if (close == NOWHERE) return {};  // the regular expression is still open at the end
            known = arrive(close + 1, State::AfterRegex);
          } else if (text::is_ascii_digit(c)) {
            state_ = State::Number;
            pos_ = last_digit_end_ = next;
          } else if (space) {
            pos_ = next;
          } else {
            return {};
          }
          break;
        case State::AfterRegex:
          if (space) {
            pos_ = next;
          } else if (b == '.' && t_.substr(next, 6) == "source") {
            pos_ = next + 6;
            set_end(pos_);
            state_ = State::AfterOperand;
          } else {
            return {};
          }
          break;
        case State::Number:
          if (text::is_ascii_digit(c)) {
            pos_ = last_digit_end_ = next;
          } else if (space || b == '+') {
            set_end(pos_);
            state_ = space ? State::AfterOperand : State::AfterPlus;
            pos_ = next;
          } else {
            return {};
          }
          break;
        case State::AfterOperand:
          if (b == '+') {
            state_ = State::AfterPlus;
          } else if (!space) {
            return {};
          }
          pos_ = next;
          break;
      }
      if (known) return *known;
    }
  }

  // A block or line comment at pos_, back to the current state after it. Nothing, or how the
  // rest went when another scan already went on from there; a comment still open at the end stops
  // the scan.
  std::optional<ScanRest> skip_comment() {
    // The `*` right after the `/` is already inside the comment, so `/*/` is a complete one.
    const bool block = t_[pos_ + 1] == '*';
    const std::size_t close = block ? text_.next_comment_close(pos_ + 1) : text_.next_line_feed(pos_ + 2);
    if (close == NOWHERE) return ScanRest{};
    const std::size_t after = close + (block ? 2 : 1);
    set_end(after);
    return arrive(after, state_);
  }

  void set_end(std::size_t end) {
    e_ = end;
    ++ends_set_;
  }

  std::optional<ScanRest> arrive(std::size_t pos, State state) {
    pos_ = pos;
    state_ = state;
    const std::uint64_t key = std::uint64_t{pos} * 8 + static_cast<std::uint64_t>(state);
    if (const auto found = text_.scan_rest.find(key); found != text_.scan_rest.end()) return found->second;
    visits_.push_back({key, ends_set_, last_digit_end_});
    return std::nullopt;
  }

  // Records, for every point this scan arrived at, how the scan went on from there.
  void remember(const ScanRest& rest) {
    for (const Visit& visit : visits_) {
      ScanRest from_there = rest;
      if (rest.ends == ScanRest::Ends::Unchanged && ends_set_ != visit.ends_set) {
        from_there = {ScanRest::Ends::At, e_};
      } else if (rest.ends == ScanRest::Ends::AfterLastDigit && last_digit_end_ != visit.last_digit_end) {
        from_there = {ScanRest::Ends::At, last_digit_end_};
      }
      text_.scan_rest.emplace(visit.key, from_there);
    }
  }

  MatchText& text_;
  std::string_view t_;
  std::size_t start_;
  State state_ = State::ExpectOperand;
  std::size_t e_;  // the end offset, absolute; start_ while none was set
  std::size_t ends_set_ = 0;
  std::size_t pos_;
  std::size_t last_digit_end_ = 0;
  std::vector<Visit> visits_;
};

}  // namespace

std::size_t string_expression_end(MatchText& text, std::size_t start) { return Scan(text, start).run(); }

}  // namespace torvane::reflected_xss
