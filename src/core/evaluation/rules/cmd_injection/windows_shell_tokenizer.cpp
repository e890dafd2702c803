#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"

#include <cstdint>

#include "core/evaluation/rules/cmd_injection/shell_text.h"

namespace torvane::cmd_injection {

namespace {

constexpr OperatorTable<14> OPERATORS{{"0>>", "1>>", "2>>",                       //
                                       "&&", ">>", "<<", "||", "0>", "1>", "2>",  //
                                       "&", "|", "<", ">"}};

enum class State : std::uint8_t { Normal, Word, Quoted };

class WindowsShellTokenizer : ShellTokenizer<State> {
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
        case State::Quoted:
          quoted();
          break;
      }
    }
  }

 private:
  // Between tokens. A caret escapes the character after it, which starts a word with it.
  void normal() {
    if (cursor_.is('^')) return token(2, State::Word);
    if (cursor_.is('"')) return token(1, State::Quoted);
    if (operator_token(OPERATORS, State::Normal)) return;
    if (at_separator()) return cursor_.advance();
    token(1, State::Word);
  }

  // A double quote inside a word is an ordinary character.
  void word() {
    if (cursor_.is('^')) return cursor_.advance(2);
    if (operator_token(OPERATORS, State::Normal)) return;
    if (at_separator()) return token(1, State::Normal);
    cursor_.advance();
  }

  // Two double quotes in a row stand for one inside the quoted text; unclosed text runs to the end.
  void quoted() {
    if (cursor_.is('"') && cursor_.is('"', 1)) return cursor_.advance(2);
    if (cursor_.is('"')) return token(1, State::Normal);
    cursor_.advance();
  }

  // Whitespace, ",", ";" and "=".
  bool at_separator() const {
    return cursor_.is(',') || cursor_.is(';') || cursor_.is('=') || cursor_.at_white_space();
  }
};

}  // namespace

void for_each_windows_shell_boundary(std::string_view command, BoundaryVisitor visit) {
  WindowsShellTokenizer(command, visit).run();
}

std::vector<std::size_t> tokenize_windows_shell(std::string_view command) {
  return collect_boundaries(command, for_each_windows_shell_boundary);
}

}  // namespace torvane::cmd_injection
