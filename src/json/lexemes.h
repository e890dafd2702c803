// The JSON lexer: turns a body into tokens carrying their character and byte positions. String
// contents are never decoded or copied; a String token spans its quotes and its content is the raw
// bytes between them.
//
// The text is expected to be UTF-8 (the exports validate it). Other bytes are still handled safely:
// a byte that starts no valid sequence counts as one character, shown as U+FFFD in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::json {

enum class TokenId : std::uint8_t {
  OpenBrace,
  CloseBrace,
  OpenBracket,
  CloseBracket,
  Colon,
  Comma,
  True,
  False,
  Null,
  String,
  Number,
  Invalid,  // carries a message
};

std::string_view token_id_name(TokenId id);

struct Token {
  TokenId id = TokenId::Invalid;
  std::uint64_t start = 0;       // index of the first character, in Unicode scalar values
  std::uint64_t end = 0;         // character index just after the token
  std::uint64_t byte_start = 0;  // byte offset of the first byte
  std::uint64_t byte_end = 0;    // byte offset just after the token
  std::string_view message;      // Invalid only; held by the lexer that made the token

  // A String token's content: the bytes between its quotes, exactly as written.
  std::string_view content(std::string_view text) const {
    return text.substr(byte_start + 1, byte_end - byte_start - 2);
  }
};

// "Token { id: Comma, start: 1, end: 2, byte_start: 1, byte_end: 2 }"; an Invalid token shows its
// message as Invalid("...").
std::string debug_rendering(const Token& token);

// A text between double quotes with backslash, double quote and control characters escaped.
std::string quoted(std::string_view text);

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The next token, or nothing at the end of the text. After an Invalid token the stream should not
  // be read further; its message lives as long as the lexer.
  std::optional<Token> next();

 private:
  Token finish(TokenId id, std::size_t byte_start, std::uint64_t start) const;
  Token invalid(std::string message, std::size_t byte_start, std::uint64_t start);
  // "Unexpected token {c} in JSON at position {index + 1}" for the character at the read position.
  Token unexpected_character(std::size_t byte_start, std::uint64_t start);
  Token unexpected_end(std::size_t byte_start, std::uint64_t start);

  Token string(std::size_t byte_start, std::uint64_t start);
  Token number(std::size_t byte_start, std::uint64_t start);
  Token literal(std::string_view word, TokenId id, std::size_t byte_start, std::uint64_t start);

  bool at_end() const { return byte_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[byte_]); }
  void advance_ascii() {
    ++byte_;
    ++char_;
  }

  std::string_view text_;
  std::size_t byte_ = 0;    // offset of the next character
  std::uint64_t char_ = 0;  // index of the next character
  std::string message_;     // the Invalid token's message
};

}  // namespace torvane::json
