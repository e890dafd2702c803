#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"

#include <array>
#include <cstdint>

#include "core/evaluation/rules/cmd_injection/shell_text.h"

namespace torvane::cmd_injection {

namespace {

// "$>>", "$>" and ">$" are written with a dollar sign.
constexpr OperatorTable<19> OPERATORS{{"0>>", "1>>", "2>>", "$>>",                                  //
                                       "&&", "||", "|&", "0>", "1>", "2>", "$>", ">$", ">>", "<<",  //
                                       ";", "&", "|", "<", ">"}};

enum class State : std::uint8_t { Normal, Word, SingleQuoted, DoubleQuoted };

// The ASCII characters that no rule of the word state acts on (not a backtick, backslash, operator
// start, substitution opener or closer, or whitespace): in a word they are simply passed over.
constexpr std::array<bool, 128> PLAIN_IN_WORD = [] {
  std::array<bool, 128> plain{};
  for (std::size_t c = 0x21; c < 0x7F; ++c) plain[c] = true;
  for (const char c : std::string_view("`\\012$&|<>;)")) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

// The states saved by "$(", "<(", ">(" and by backticks, to return to when they close.
class StateStack {
 public:
  std::size_t size() const { return states_.size(); }
  bool empty() const { return states_.empty(); }
  void push(State state) { states_.push_back(state); }
  State pop() {
    const State top = states_.back();
    states_.pop_back();
    return top;
  }

 private:
  std::vector<State> states_;
};

class BashTokenizer : ShellTokenizer<State> {
 public:
  using ShellTokenizer::ShellTokenizer;

  void run() {
    while (more()) {
      switch (state_) {
        case State::Normal:
          normal();
          break;
        case State::Word:
          word();
          break;
        case State::SingleQuoted:
          single_quoted();
          break;
        case State::DoubleQuoted:
          double_quoted();
          break;
      }
    }
  }

 private:
  // Between tokens. A backslash here is an ordinary character: it starts a word, and the character
  // after it is read in the word state, unescaped.
  void normal() {
    if (operators() || backticks(State::Normal) || substitutions(State::Normal)) return;
    if (cursor_.at_white_space()) return cursor_.advance();
    if (cursor_.is('"')) return token(1, State::DoubleQuoted);
    if (cursor_.is('\'')) return token(1, State::SingleQuoted);
    token(1, State::Word);
  }

  // A backslash escapes the character after it. A quote inside a word is an ordinary character: it
  // does not start quoted text.
  void word() {
    if (const unsigned char b = cursor_.byte(); b < 0x80 && PLAIN_IN_WORD[b]) return cursor_.advance();
    if (backticks(State::Word)) return;
    if (cursor_.is('\\')) return cursor_.advance(2);
    if (operators() || substitutions(State::Word)) return;
    if (cursor_.at_white_space()) return token(1, State::Normal);
    cursor_.advance();
  }

  // Unclosed quoted text runs to the end.
  void single_quoted() {
    if (cursor_.is('\'')) return token(1, State::Normal);
    cursor_.advance();
  }

  void double_quoted() {
    if (cursor_.is('\\')) return cursor_.advance(2);
    if (backticks(State::DoubleQuoted) || substitutions(State::DoubleQuoted)) return;
    if (cursor_.is('"')) return token(1, State::Normal);
    cursor_.advance();
  }

  bool operators() { return operator_token(OPERATORS, State::Normal); }

  // A backtick opens a command substitution and the next one closes it; inside it, an escaped
  // backtick opens and closes one nested level.
  bool backticks(State current) {
    if (cursor_.is('\\') && cursor_.is('`', 1)) {
      if (backticks_.size() == 1) {
        backticks_.push(current);
        token(2, State::Normal);
      } else if (backticks_.size() == 2) {
        token(2, backticks_.pop());
      } else {
        cursor_.advance(2);
      }
      return true;
    }
    if (!cursor_.is('`')) return false;
    if (backticks_.size() == 1) {
      token(1, backticks_.pop());
      return true;
    }
    if (backticks_.empty()) {
      backticks_.push(current);
      token(1, State::Normal);
      return true;
    }
    return false;
  }

  // "$(", "<(" and ">(" open a substitution; ")" closes the innermost open one.
  bool substitutions(State current) {
    if ((cursor_.is('$') || cursor_.is('<') || cursor_.is('>')) && cursor_.is('(', 1)) {
      substitutions_.push(current);
      token(2, State::Normal);
      return true;
    }
    if (cursor_.is(')') && !substitutions_.empty()) {
      token(1, substitutions_.pop());
      return true;
    }
    return false;
  }

  StateStack substitutions_;
  StateStack backticks_;  // never more than two entries
};

}  // namespace

void for_each_bash_boundary(std::string_view command, BoundaryVisitor visit) { BashTokenizer(command, visit).run(); }

std::vector<std::size_t> tokenize_bash(std::string_view command) {
  return collect_boundaries(command, for_each_bash_boundary);
}

}  // namespace torvane::cmd_injection
