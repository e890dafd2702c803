#include "core/evaluation/rules/cmd_injection/semantic_chained_command.h"

#include <cstdint>
#include <utility>

#include "core/agent_config/logging.h"
#include "core/evaluation/rules/cmd_injection/shell_text.h"

namespace torvane::cmd_injection {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::rules::cmd_injection::semantic_chained_command";

enum class State : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Comment, Arithmetic };

// Each state's step either finds the chaining character at the cursor (true) or moves on.
class ChainScanner {
 public:
  explicit ChainScanner(std::string_view command) : cursor_(command) {}

  std::optional<std::size_t> run() {
    while (!cursor_.at_end()) {
      bool found = false;
      switch (state_) {
        case State::Plain:
          found = plain();
          break;
        case State::SingleQuoted:
          single_quoted();
          break;
        case State::DoubleQuoted:
          found = double_quoted();
          break;
        case State::Comment:
          found = comment();
          break;
        case State::Arithmetic:
          found = arithmetic();
          break;
      }
      if (found) return cursor_.index();
    }
    return std::nullopt;
  }

 private:
  // A backslash escapes the character after it. "#" starts a comment only where a word starts: at
  // the beginning or after a space or tab.
  bool plain() {
    const bool at_word_start = std::exchange(at_word_start_, false);
    if (cursor_.is('\\')) return skip(2);
    if (is_one_of("\n&;<>`|")) return true;
    if (opens_command_substitution()) return true;
    if (opens_arithmetic()) return enter_arithmetic(State::Plain);
    if (cursor_.is('"')) return enter(State::DoubleQuoted);
    if (cursor_.is('\'')) {
      saved_ = State::Plain;
      return enter(State::SingleQuoted);
    }
    if (cursor_.is('#') && at_word_start) return enter(State::Comment);
    at_word_start_ = cursor_.is(' ') || cursor_.is('\t');
    return skip(1);
  }

  void single_quoted() {
    if (cursor_.is('\'')) {
      enter(saved_);
    } else {
      skip(1);
    }
  }

  // A backslash escapes the character after it, so an escaped quote does not close the text and an
  // escaped backslash does not escape the quote after it.
  bool double_quoted() {
    if (cursor_.is('\\')) return skip(2);
    if (cursor_.is('`')) return true;
    if (opens_command_substitution()) return true;
    if (cursor_.is('"')) return enter(State::Plain);
    if (opens_arithmetic()) return enter_arithmetic(State::DoubleQuoted);
    return skip(1);
  }

  bool comment() {
    if (cursor_.is('\n')) return true;
    return skip(1);
  }

  // "$((" inside an arithmetic expansion does not nest: the first "))" ends it.
  bool arithmetic() {
    if (cursor_.is('`')) return true;
    if (opens_command_substitution()) return true;
    if (cursor_.is('\n')) {
      saved_ = State::Arithmetic;
      return enter(State::DoubleQuoted);
    }
    if (cursor_.is(')') && cursor_.is(')', 1)) {
      skip(2);
      state_ = saved_;
      return false;
    }
    return skip(1);
  }

  bool is_one_of(std::string_view characters) const {
    for (const char c : characters)
      if (cursor_.is(c)) return true;
    return false;
  }

  // "$(" not followed by a second "(".
  bool opens_command_substitution() const { return cursor_.is('$') && cursor_.is('(', 1) && !cursor_.is('(', 2); }
  bool opens_arithmetic() const { return cursor_.is('$') && cursor_.is('(', 1) && cursor_.is('(', 2); }

  bool enter_arithmetic(State saved) {
    saved_ = saved;
    state_ = State::Arithmetic;
    return skip(3);
  }

  // Consumes the current character and goes on in `next`.
  bool enter(State next) {
    state_ = next;
    return skip(1);
  }

  bool skip(std::size_t characters) {
    cursor_.advance(characters);
    return false;
  }

  ShellCursor cursor_;
  State state_ = State::Plain;
  State saved_ = State::Plain;  // where an arithmetic expansion or single-quoted text returns to
  bool at_word_start_ = true;   // the current character begins a word (plain text only)
};

}  // namespace

std::optional<std::size_t> index_of_chaining(std::string_view command) {
  const std::optional<std::size_t> index = ChainScanner(command).run();
  if (index) {
    LOG_DEBUG("index_of_chaining - index: {}. command: {}", *index, logging::loggable_value(command));
  } else {
    LOG_TRACE("index_of_chaining - result: None. command: {}", logging::loggable_value(command));
  }
  return index;
}

}  // namespace torvane::cmd_injection
