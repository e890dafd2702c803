/*
 * Splits JSON text into tokens one at a time, tracking a byte offset and a character count. Bytes
 * that are not UTF-8 continuation bytes each count as one character, so a multi-byte character
 * counts once. next() skips whitespace and dispatches on the first byte to punctuation, string(),
 * number() or literal(). Every path ends in finish(), which closes the token at the current
 * positions, or in invalid(), which also stores the error message in message_. quoted() and
 * debug_rendering() render tokens and messages as escaped text for debugging.
 */
#include "json/lexemes.h"

#include <fmt/format.h>

#include <array>

#include "text/utf8.h"

namespace torvane::json {

namespace {

constexpr std::array<std::string_view, 12> TOKEN_ID_NAMES = {"OpenBrace", "CloseBrace", "OpenBracket", "CloseBracket",
                                                             "Colon",     "Comma",      "True",        "False",
                                                             "Null",      "String",     "Number",      "Invalid"};

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

bool is_hex_digit(unsigned char b) { return is_digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }

// After a backslash: double quote, slash, backslash, b, f, n, r, t.
bool is_two_character_escape(unsigned char b) {
  return std::string_view("\"/\\bfnrt").find(static_cast<char>(b)) != std::string_view::npos;
}

// The bytes of the character at offset i: its UTF-8 sequence, or one byte that starts no valid sequence.
std::string_view character_at(std::string_view text, std::size_t i, bool& valid) {
  // The sequence length comes from the lead byte alone. When the bytes fail is_utf8, only that
  // single byte is returned, so the caller advances by one byte.
  const std::string_view sequence = text.substr(i, text::utf8_sequence_length(static_cast<unsigned char>(text[i])));
  valid = text::is_utf8(sequence);
  return valid ? sequence : text.substr(i, 1);
}

}  // namespace

// The enumerator value is used directly as the index, so TOKEN_ID_NAMES must list names in TokenId
// order.
std::string_view token_id_name(TokenId id) { return TOKEN_ID_NAMES[static_cast<std::size_t>(id)]; }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == '"' || b == '\\') {
      out += '\\';
      out += text[i];
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\0') {
      out += "\\0";
    } else if (b < 0x20 || b == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", b);
    } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {  // C1 control characters
      out += fmt::format("\\u{{{:x}}}", next);
      ++i;
    } else {
      out += text[i];
    }
  }
  out += '"';
  return out;
}

std::string debug_rendering(const Token& token) {
  std::string id(token_id_name(token.id));
  if (token.id == TokenId::Invalid) id += "(" + quoted(token.message) + ")";
  return fmt::format("Token {{ id: {}, start: {}, end: {}, byte_start: {}, byte_end: {} }}", id, token.start, token.end,
                     token.byte_start, token.byte_end);
}

// The end positions are read from the lexer, so callers must consume the token's bytes before
// calling this.
Token Lexer::finish(TokenId id, std::size_t byte_start, std::uint64_t start) const {
  return Token{id, start, char_, byte_start, byte_, {}};
}

Token Lexer::invalid(std::string message, std::size_t byte_start, std::uint64_t start) {
  message_ = std::move(message);
  return Token{TokenId::Invalid, start, char_, byte_start, byte_, message_};
}

// Consumes the offending character, a whole UTF-8 character or a single invalid byte. The position
// reported is the count after consuming it, so a stray "@" as the first character reports position
// 1. Invalid bytes are shown as the replacement character.
Token Lexer::unexpected_character(std::size_t byte_start, std::uint64_t start) {
  bool valid = false;
  const std::string_view character = character_at(text_, byte_, valid);
  byte_ += character.size();
  ++char_;
  return invalid(
      fmt::format("Unexpected token {} in JSON at position {}", valid ? character : REPLACEMENT_CHARACTER, char_),
      byte_start, start);
}

Token Lexer::unexpected_end(std::size_t byte_start, std::uint64_t start) {
  return invalid("Unexpected end of JSON input", byte_start, start);
}

std::optional<Token> Lexer::next() {
  // Whitespace between tokens: tab, line feed, carriage return, space and U+FEFF.
  while (!at_end()) {
    const unsigned char b = peek();
    if (b == ' ' || b == '\t' || b == '\n' || b == '\r') {
      advance_ascii();
    } else if (text_.substr(byte_, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
      byte_ += BYTE_ORDER_MARK.size();
      ++char_;
    } else {
      break;
    }
  }
  // An empty result means only that the text is exhausted. Errors still come back as Invalid
  // tokens.
  if (at_end()) return std::nullopt;

  const std::size_t byte_start = byte_;
  const std::uint64_t start = char_;
  switch (peek()) {
    case '{':
      advance_ascii();
      return finish(TokenId::OpenBrace, byte_start, start);
    case '}':
      advance_ascii();
      return finish(TokenId::CloseBrace, byte_start, start);
    case '[':
      advance_ascii();
      return finish(TokenId::OpenBracket, byte_start, start);
    case ']':
      advance_ascii();
      return finish(TokenId::CloseBracket, byte_start, start);
    case ':':
      advance_ascii();
      return finish(TokenId::Colon, byte_start, start);
    case ',':
      advance_ascii();
      return finish(TokenId::Comma, byte_start, start);
    case '"':
      return string(byte_start, start);
    case 't':
      return literal("true", TokenId::True, byte_start, start);
    case 'f':
      return literal("false", TokenId::False, byte_start, start);
    case 'n':
      return literal("null", TokenId::Null, byte_start, start);
    default:
      // Anything else, including "T" or "+", is reported as an unexpected character.
      if (peek() == '-' || is_digit(peek())) return number(byte_start, start);
      return unexpected_character(byte_start, start);
  }
}

Token Lexer::string(std::size_t byte_start, std::uint64_t start) {
  advance_ascii();  // the opening quote
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  while (byte_ < n) {
    const unsigned char b = s[byte_];
    if (b == '"') {
      advance_ascii();
      return finish(TokenId::String, byte_start, start);
    }
    // Raw control bytes below 0x20 end the string as an error. Other bytes are not validated as
    // UTF-8 here.
    if (b < 0x20) return unexpected_character(byte_start, start);
    if (b != '\\') {
      ++byte_;
      if (!text::is_continuation_byte(b)) ++char_;
      continue;
    }
    advance_ascii();  // the backslash
    // A backslash as the last byte falls through to the unexpected-end error after the loop.
    if (at_end()) break;
    if (is_two_character_escape(peek())) {
      advance_ascii();
    } else if (peek() == 'u') {
      advance_ascii();
      for (int digit = 0; digit < 4; ++digit) {
        if (at_end()) return unexpected_end(byte_start, start);
        if (!is_hex_digit(peek())) return invalid("Invalid Unicode escape sequence", byte_start, start);
        advance_ascii();
      }
    } else {
      // Any other escaped character, such as "\x", is consumed and reported as unexpected.
      return unexpected_character(byte_start, start);
    }
  }
  return unexpected_end(byte_start, start);
}

// A leading "0" is consumed alone, so "012" lexes as Number "0" and then Number "12" on the next
// call. A fraction or exponent must have digits: "-" and "1." end in unexpected end, while "-a"
// reports "a".
Token Lexer::number(std::size_t byte_start, std::uint64_t start) {
  // One or more digits where the grammar requires them; the end of the text there is premature.
  const auto digits = [&]() -> std::optional<Token> {
    if (at_end()) return unexpected_end(byte_start, start);
    if (!is_digit(peek())) return unexpected_character(byte_start, start);
    while (!at_end() && is_digit(peek())) advance_ascii();
    return std::nullopt;
  };

  if (peek() == '-') advance_ascii();
  if (!at_end() && peek() == '0') {
    advance_ascii();
  } else if (auto error = digits()) {
    return std::move(*error);
  }
  if (!at_end() && peek() == '.') {
    advance_ascii();
    if (auto error = digits()) return std::move(*error);
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    advance_ascii();
    if (!at_end() && (peek() == '+' || peek() == '-')) advance_ascii();
    if (auto error = digits()) return std::move(*error);
  }
  return finish(TokenId::Number, byte_start, start);
}

// Only the word itself is matched. "tru" gives unexpected end, "trux" reports "x", and "trueX"
// yields True with "X" failing on the next call.
Token Lexer::literal(std::string_view word, TokenId id, std::size_t byte_start, std::uint64_t start) {
  for (const char expected : word) {
    if (at_end()) return unexpected_end(byte_start, start);
    if (peek() != static_cast<unsigned char>(expected)) return unexpected_character(byte_start, start);
    advance_ascii();
  }
  return finish(id, byte_start, start);
}

}  // namespace torvane::json
