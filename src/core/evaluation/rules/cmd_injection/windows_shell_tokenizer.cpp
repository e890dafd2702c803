#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"

#include <cstdint>

#include "core/evaluation/rules/cmd_injection/shell_text.h"

namespace torvane::cmd_injection {

namespace {

constexpr OperatorTable<14> OPERATORS{{"0>>", "1>>", "2>>",                       //
                                       "&&", ">>", "<<", "||", "0>", "1>", "2>",  //
                                       "&", "|", "<", ">"}};

enum class State : std::uint8_t { Normal, Word, Quoted };

class WindowsShellTokenizer {
 public:
  WindowsShellTokenizer(std::string_view command, BoundaryVisitor visit) : cursor_(command), visit_(visit) {}

  void run() {
    while (!cursor_.at_end() && !stopped_) {
      switch (state_) {
        case State::Normal:
          normal();
          break;
        case State::Word:
          word();
          break;
        case State::Quoted:
          quoted();
          break;
      }
    }
  }

 private:
  // Between tokens. A caret escapes the character after it, which starts a word with it.
  void normal() {
    if (cursor_.is('^')) {
      boundary();
      cursor_.advance(2);
      state_ = State::Word;
      return;
    }
    if (cursor_.is('"')) return mark_and_consume(State::Quoted);
    if (operators()) return;
    if (at_separator()) return cursor_.advance();
    mark_and_consume(State::Word);
  }

  // A double quote inside a word is an ordinary character.
  void word() {
    if (cursor_.is('^')) return cursor_.advance(2);
    if (operators()) return;
    if (at_separator()) return mark_and_consume(State::Normal);
    cursor_.advance();
  }

  // Two double quotes in a row stand for one inside the quoted text; unclosed text runs to the end.
  void quoted() {
    if (cursor_.is('"') && cursor_.is('"', 1)) {
      cursor_.advance(2);
    } else if (cursor_.is('"')) {
      mark_and_consume(State::Normal);
    } else {
      cursor_.advance();
    }
  }

  bool operators() {
    const std::size_t length = OPERATORS.length_at(cursor_);
    if (length == 0) return false;
    boundary();
    cursor_.advance(length);
    state_ = State::Normal;
    return true;
  }

  // Whitespace, ",", ";" and "=".
  bool at_separator() const {
    return cursor_.is(',') || cursor_.is(';') || cursor_.is('=') || cursor_.at_white_space();
  }

  // A boundary at the current character, which is consumed; the next one is read in `next`.
  void mark_and_consume(State next) {
    boundary();
    cursor_.advance();
    state_ = next;
  }

  void boundary() {
    if (!visit_(cursor_.index())) stopped_ = true;
  }

  ShellCursor cursor_;
  BoundaryVisitor visit_;
  bool stopped_ = false;
  State state_ = State::Normal;
};

}  // namespace

void for_each_windows_shell_boundary(std::string_view command, BoundaryVisitor visit) {
  WindowsShellTokenizer(command, visit).run();
}

std::vector<std::size_t> tokenize_windows_shell(std::string_view command) {
  std::vector<std::size_t> boundaries;
  boundaries.reserve(command.size() / 8);  // about one token in eight bytes: few regrowths
  for_each_windows_shell_boundary(command, [&boundaries](std::size_t boundary) {
    boundaries.push_back(boundary);
    return true;
  });
  return boundaries;
}

}  // namespace torvane::cmd_injection
