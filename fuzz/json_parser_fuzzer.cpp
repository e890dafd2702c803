// The JSON lexer and parser directly, on any bytes (invalid UTF-8 included: the lexer must stay
// inside the text whatever it holds). Tokens lie inside the text in order, with consistent
// character and byte positions; the parser accepts exactly the texts a plain recursive validator of
// the JSON grammar accepts, and reports every key and string value.
#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "json/parser.h"

namespace {

using torvane::json::Token;
using torvane::json::TokenId;

// A recursive validator of one JSON value (whitespace also U+FEFF); nothing when the nesting is too
// deep for it, so that only fuzz-sized depths are judged. Counts the strings it passes.
class Validator {
 public:
  explicit Validator(std::string_view text) : s_(text) {}

  // Returns nothing when value() gave up on depth; otherwise true only when exactly one value,
  // with whitespace around it, covers the whole text. For "1 2", value() stops after "1", space()
  // skips the blank, and at_ is 2 of 3, so the answer is false.
  std::optional<bool> valid() {
    space();
    if (!value(0)) return deep_ ? std::nullopt : std::optional<bool>(false);
    space();
    return at_ == s_.size();
  }
  std::size_t strings() const { return strings_; }

 private:
  bool value(int depth) {
    // Depth counts enclosing containers, so an element inside 201 nested brackets sets deep_, and
    // the false it returns runs back up to valid().
    if (depth > 200) return deep_ = true, false;
    if (at_ >= s_.size()) return false;
    switch (s_[at_]) {
      case '{':
        return container(depth, '}', true);
      case '[':
        return container(depth, ']', false);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        // Every other byte, a stray '}' or ',' included, goes to number(), which fails when no
        // digit follows.
        return number();
    }
  }
  bool container(int depth, char close, bool object) {
    ++at_;
    space();
    if (eat(close)) return true;
    for (;;) {
      if (object) {
        // Keys go through string() too, so strings_ counts keys and string values together, as the
        // parse callback reports both.
        if (at_ >= s_.size() || s_[at_] != '"' || !string()) return false;
        space();
        if (!eat(':')) return false;
        space();
      }
      if (!value(depth + 1)) return false;
      space();
      if (eat(close)) return true;
      if (!eat(',')) return false;
      space();
    }
  }
  // Starts with at_ on the opening quote. Bytes from 0x20 up other than quote and backslash pass
  // one by one, so multi-byte UTF-8 is taken as it is, and raw control bytes reject the string.
  bool string() {
    ++at_;
    while (at_ < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[at_]);
      if (b == '"') return ++at_, ++strings_, true;
      if (b < 0x20) return false;
      if (b == '\\') {
        ++at_;
        if (at_ >= s_.size()) return false;
        const char e = s_[at_];
        if (e == 'u') {
          for (int k = 1; k <= 4; ++k)
            if (at_ + k >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[at_ + k]))) return false;
          at_ += 4;
        } else if (std::string_view("\"/\\bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
      ++at_;
    }
    // The text ended before a closing quote.
    return false;
  }
  // Grammar order: optional minus, then a lone 0 or a digit run, an optional fraction needing at
  // least one digit, and an optional exponent with at most one sign. For "01", the 0 is the whole
  // integer part and the '1' is left to make the caller fail.
  bool number() {
    eat('-');
    if (eat('0')) {
    } else if (!digits()) {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return true;
  }
  bool digits() {
    const std::size_t from = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > from;
  }
  bool word(std::string_view w) {
    // compare() clamps to the bytes left, so a text ending in "tru" does not match "true".
    if (s_.compare(at_, w.size(), w) != 0) return false;
    return at_ += w.size(), true;
  }
  bool eat(char c) { return at_ < s_.size() && s_[at_] == c ? (++at_, true) : false; }
  void space() {
    for (;;) {
      // Whitespace is the four JSON whitespace bytes plus the three-byte UTF-8 form of U+FEFF,
      // skipped in any mix and wherever JSON allows whitespace.
      if (at_ < s_.size() && std::string_view(" \t\r\n").find(s_[at_]) != std::string_view::npos) {
        ++at_;
      } else if (s_.compare(at_, 3, "\xEF\xBB\xBF") == 0) {
        at_ += 3;
      } else {
        return;
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::size_t strings_ = 0;
  // Once set it stays set, and it makes valid() withhold its answer.
  bool deep_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = fuzz::valid_utf8(text);

  torvane::json::Lexer lexer(text);
  std::uint64_t last_byte = 0, last_char = 0;
  // Each token must start at or after the previous token's end, in both bytes and characters.
  while (const std::optional<Token> token = lexer.next()) {
    fuzz::check(token->byte_start >= last_byte && token->start >= last_char, "tokens out of order");
    fuzz::check(token->byte_end <= text.size() && token->byte_start <= token->byte_end && token->start <= token->end,
                "token outside the text");
    // Only on valid UTF-8 can the character start be checked against the count of characters
    // before the token's byte start.
    if (utf8) fuzz::check(torvane::text::char_count(text.substr(0, token->byte_start)) == token->start, "char index");
    // An Invalid token ends lexing; its bounds are still checked above, but it may be empty.
    if (token->id == TokenId::Invalid) break;
    fuzz::check(token->byte_start < token->byte_end, "empty token");
    if (token->id == TokenId::String)
      fuzz::check(text[token->byte_start] == '"' && text[token->byte_end - 1] == '"' &&
                      token->byte_end - token->byte_start >= 2,
                  "string token without its quotes");
    last_byte = token->byte_end;
    last_char = token->end;
  }

  std::size_t strings = 0;
  const auto error = torvane::json::parse(text, [&](const Token& token, torvane::json::StringRole) {
    fuzz::check(token.id == TokenId::String, "a callback for a token that is not a string");
    // The content of each reported string is extracted, so a failure inside that extraction shows
    // up here; the result itself is not used.
    token.content(text);
    ++strings;
  });
  // The validator passes non-ASCII bytes unchecked, so it can judge only valid UTF-8 text.
  if (!utf8) return 0;
  Validator validator(text);
  if (const std::optional<bool> valid = validator.valid()) {
    fuzz::check(*valid == !error.has_value(), "the parser and the grammar disagree",
                error ? error->details : std::string("accepted"));
    // String counts are compared only on accepted text.
    if (*valid) fuzz::check(strings == validator.strings(), "strings reported");
  }
  return 0;
}
