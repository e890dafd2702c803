#include "core/evaluation/rules/reflected_xss/html_unescape.h"

#include <array>
#include <cstdint>

#include "core/evaluation/rules/reflected_xss/decoding_pass.h"
#include "text/ascii.h"

namespace torvane::reflected_xss {

namespace {

struct NamedReference {
  std::string_view name;
  char32_t character;
};

// Compared byte for byte: names of 2 to 4 letters in lower and upper case, longer ones in lower case.
constexpr std::array<NamedReference, 39> NAMED_REFERENCES = {{
    {"lt", '<'},     {"LT", '<'},     {"gt", '>'},      {"GT", '>'},     {"amp", '&'},    {"AMP", '&'},
    {"tab", '\t'},   {"TAB", '\t'},   {"num", '#'},     {"NUM", '#'},    {"quot", '"'},   {"QUOT", '"'},
    {"apos", '\''},  {"APOS", '\''},  {"lpar", '('},    {"LPAR", '('},   {"rpar", ')'},   {"RPAR", ')'},
    {"plus", '+'},   {"PLUS", '+'},   {"semi", ';'},    {"SEMI", ';'},   {"lsqb", '['},   {"LSQB", '['},
    {"rsqb", ']'},   {"RSQB", ']'},   {"lcub", '{'},    {"LCUB", '{'},   {"rcub", '}'},   {"RCUB", '}'},
    {"comma", ','},  {"colon", ':'},  {"period", '.'},  {"lbrack", '['}, {"rbrack", ']'}, {"equals", '='},
    {"lbrace", '{'}, {"rbrace", '}'}, {"percent", '%'},
}};

// No name in the table is longer; a longer one gives up at once.
constexpr std::size_t LONGEST_NAME = 8;
constexpr std::uint32_t LARGEST_SCALAR = 0x10FFFF;

bool is_surrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// A reference's end (one past its last byte) and character.
struct Reference {
  std::size_t end;
  char32_t character;
};

// The number of a numeric reference whose digits start at `from`: the digits, then an optional `;`.
// A value beyond U+10FFFF gives up as soon as it is reached (a longer run of digits only grows it),
// and so does the end of the text before the character that ends the number.
std::optional<Reference> number_at(std::string_view s, std::size_t from, unsigned base) {
  const auto is_digit = [&](char c) {
    return base == 16 ? text::is_hex_digit(static_cast<unsigned char>(c))
                      : text::is_ascii_digit(static_cast<unsigned char>(c));
  };
  std::uint32_t value = 0;
  std::size_t k = from;
  for (; k < s.size() && is_digit(s[k]); ++k) {
    value = value * base + text::hex_value(static_cast<unsigned char>(s[k]));
    if (value > LARGEST_SCALAR) return std::nullopt;
  }
  if (k == s.size() || static_cast<unsigned char>(s[k]) >= 0x80 || is_surrogate(value)) return std::nullopt;
  return Reference{s[k] == ';' ? k + 1 : k, value};
}

// A named reference whose name starts at `from`: every ASCII character up to the `;` belongs to it.
std::optional<Reference> name_at(std::string_view s, std::size_t from) {
  std::size_t k = from;
  for (; k < s.size() && s[k] != ';'; ++k)
    if (static_cast<unsigned char>(s[k]) >= 0x80 || k - from == LONGEST_NAME) return std::nullopt;
  if (k == s.size()) return std::nullopt;
  const std::string_view name = s.substr(from, k - from);
  for (const NamedReference& reference : NAMED_REFERENCES)
    if (reference.name == name) return Reference{k + 1, reference.character};
  return std::nullopt;
}

// The reference whose name or `#` is at i (the ampersand's scan passed over everything before it).
std::optional<Reference> reference_at(std::string_view s, std::size_t i) {
  if (i == s.size()) return std::nullopt;
  if (text::is_ascii_letter(static_cast<unsigned char>(s[i]))) return name_at(s, i);
  if (s[i] != '#' || i + 1 == s.size()) return std::nullopt;
  if (s[i + 1] == 'x' || s[i + 1] == 'X') {
    if (i + 2 == s.size() || !text::is_hex_digit(static_cast<unsigned char>(s[i + 2]))) return std::nullopt;
    return number_at(s, i + 2, 16);
  }
  if (!text::is_ascii_digit(static_cast<unsigned char>(s[i + 1]))) return std::nullopt;
  return number_at(s, i + 1, 10);
}

// The scan from an ampersand: it passes over every ASCII character other than a letter and `#`
// (other ampersands included), then reads the reference there. A run of ampersands that reaches the
// same place therefore has one outcome, reckoned once: a run of ampersands that all give up costs
// one pass over it, not one pass per ampersand.
class ReferenceScanner {
 public:
  std::optional<Recognised> operator()(std::string_view s, std::size_t ampersand) {
    if (!reached_ || ampersand >= *reached_) {
      std::size_t i = ampersand + 1;
      while (i < s.size() && passed_over(s[i])) ++i;
      reached_ = i;
      // A byte of 0x80 or above gives up.
      outcome_ = i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80 ? std::nullopt : reference_at(s, i);
    }
    if (!outcome_) return std::nullopt;
    return Recognised{outcome_->end - ampersand, outcome_->character};
  }

 private:
  static bool passed_over(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !text::is_ascii_letter(b) && b != '#';
  }

  std::optional<std::size_t> reached_;
  std::optional<Reference> outcome_;
};

}  // namespace

std::optional<std::string> html_unescape(std::string_view text) { return decoding_pass(text, '&', ReferenceScanner()); }

}  // namespace torvane::reflected_xss
