#include "json/parser.h"

#include <cstdint>
#include <vector>

namespace torvane::json {

namespace {

// Where the parser stands. The object sub-states are: after "{", after a key, after a member value,
// after a comma; the array sub-states: after "[", after an element.
enum class Mode : std::uint8_t {
  ExpectAtom,
  InObjectStart,
  InObjectAfterKey,
  InObjectAfterValue,
  InObjectAfterComma,
  InArrayStart,
  InArrayAfterElement,
  ExpectNothing,
};

class Parser {
 public:
  explicit Parser(const StringCallback& on_string) : on_string_(on_string) {}

  // Handles one valid token; an error message when the token does not fit.
  std::optional<std::string> handle(const Token& token) {
    if (value_complete_) {
      value_complete_ = false;
      resume();
    }
    for (;;) {
      switch (mode_) {
        case Mode::ExpectAtom:
          return atom(token);
        case Mode::InObjectStart:
          if (token.id == TokenId::CloseBrace) return close_object();
          if (token.id == TokenId::String) return key(token);
          return "key or close brace required";
        case Mode::InObjectAfterKey:
          if (token.id != TokenId::Colon) return "missing colon";
          context_.push_back(Mode::InObjectAfterValue);
          mode_ = Mode::ExpectAtom;
          return std::nullopt;
        case Mode::InObjectAfterValue:
          if (token.id == TokenId::CloseBrace) return close_object();
          if (token.id != TokenId::Comma) return "expected comma or right brace";
          mode_ = Mode::InObjectAfterComma;
          return std::nullopt;
        case Mode::InObjectAfterComma:
          if (token.id != TokenId::String) return "missing key";
          return key(token);
        case Mode::InArrayStart:
          if (token.id == TokenId::CloseBracket) return close_array();
          // The first element: handled again as an atom.
          context_.push_back(Mode::InArrayAfterElement);
          mode_ = Mode::ExpectAtom;
          continue;
        case Mode::InArrayAfterElement:
          if (token.id == TokenId::CloseBracket) return close_array();
          if (token.id != TokenId::Comma) return "expected comma or right bracket";
          context_.push_back(Mode::InArrayAfterElement);
          mode_ = Mode::ExpectAtom;
          return std::nullopt;
        case Mode::ExpectNothing:
          return debug_rendering(token);  // the top-level value is already complete
      }
    }
  }

  // The checks at the end of the text.
  std::optional<std::string> finish(std::uint64_t tokens_read) {
    value_complete_ = false;
    if (context_.size() != 1 || context_.back() != Mode::ExpectNothing) return "final state is not ExpectNothing";
    if (open_braces_ != 0 || open_brackets_ != 0) return "unpaired braces/brackets";
    if (tokens_read == 0) return "unexpected end of input";
    return std::nullopt;
  }

 private:
  std::optional<std::string> atom(const Token& token) {
    switch (token.id) {
      case TokenId::OpenBrace:
        ++open_braces_;
        mode_ = Mode::InObjectStart;
        return std::nullopt;
      case TokenId::OpenBracket:
        ++open_brackets_;
        mode_ = Mode::InArrayStart;
        return std::nullopt;
      case TokenId::True:
      case TokenId::False:
      case TokenId::Null:
      case TokenId::Number:
        value_complete_ = true;
        return std::nullopt;
      case TokenId::String:
        on_string_(token, StringRole::Value);
        value_complete_ = true;
        return std::nullopt;
      default:
        return "unexpected @ ExpectAtom";
    }
  }

  std::optional<std::string> key(const Token& token) {
    mode_ = Mode::InObjectAfterKey;
    on_string_(token, StringRole::Key);
    return std::nullopt;
  }

  std::optional<std::string> close_object() {
    --open_braces_;
    value_complete_ = true;
    return std::nullopt;
  }

  std::optional<std::string> close_array() {
    --open_brackets_;
    value_complete_ = true;
    return std::nullopt;
  }

  // A value is complete: resume the mode that was waiting for it.
  void resume() {
    if (context_.empty()) {  // only after the top-level value, which ends in an error anyway
      mode_ = Mode::ExpectNothing;
      return;
    }
    mode_ = context_.back();
    context_.pop_back();
  }

  const StringCallback& on_string_;
  Mode mode_ = Mode::ExpectAtom;
  std::vector<Mode> context_{Mode::ExpectNothing};  // the modes to resume, innermost last
  bool value_complete_ = false;
  std::uint64_t open_braces_ = 0;
  std::uint64_t open_brackets_ = 0;
};

}  // namespace

std::string debug_rendering(const ParseError& error) { return "ParseError { details: " + quoted(error.details) + " }"; }

std::optional<ParseError> parse(std::string_view text, const StringCallback& on_string) {
  Lexer lexer(text);
  Parser parser(on_string);
  std::uint64_t tokens_read = 0;
  while (std::optional<Token> token = lexer.next()) {
    ++tokens_read;
    if (token->id == TokenId::Invalid) return ParseError{std::string(token->message)};
    if (auto error = parser.handle(*token)) return ParseError{std::move(*error)};
  }
  if (auto error = parser.finish(tokens_read)) return ParseError{std::move(*error)};
  return std::nullopt;
}

}  // namespace torvane::json
