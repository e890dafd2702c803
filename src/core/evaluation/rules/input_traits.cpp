/*
 * Builds one class-bit table for the 128 ASCII bytes on first use, then folds each input into the
 * set of ASCII bytes it holds and the union of their class bits, so that rules can test an input
 * without scanning it again. Bytes from 0x80 up carry no table entry and only set CLASS_NON_ASCII.
 */
#include "core/evaluation/rules/input_traits.h"

#include "base/failure.h"
#include "base/once.h"
#include "text/ascii.h"

namespace torvane {

namespace {

using text::is_ascii_alnum;

void set_class(std::array<std::uint16_t, 128>& table, unsigned char b, std::uint16_t bit) {
  // Throws when a byte already carries this bit, as with a byte listed twice in one class string;
  // distinct classes never collide here because each has its own bit.
  if (table[b] & bit) throw Failure("multiple character classes set the same bit");
  table[b] |= bit;
}

std::array<std::uint16_t, 128> build_char_class_table() {
  std::array<std::uint16_t, 128> table{};
  for (unsigned char b : {' ', '\t', '\v', '\f'}) table[b] |= CLASS_HSPACE;
  for (unsigned char b : {'\n', '\r'}) table[b] |= CLASS_LINE_BREAK;
  for (unsigned b = 0; b < 128; ++b)
    if (is_ascii_alnum(b)) set_class(table, static_cast<unsigned char>(b), CLASS_ALNUM);
  // Line breaks count as special while the four horizontal whitespace bytes do not, so "a b" gets
  // no CLASS_SPECIAL but "a\nb" does.
  for (unsigned b = 0; b < 128; ++b)
    if (!is_ascii_alnum(b) && b != '\t' && b != '\v' && b != '\f' && b != ' ') table[b] |= CLASS_SPECIAL;
  for (unsigned char b : std::string_view("$&-/;<>`|")) set_class(table, b, CLASS_SHELL);
  for (unsigned char b : std::string_view("\"%'()-;=@`{|}")) set_class(table, b, CLASS_SQL);
  for (unsigned char b : std::string_view("\"'(:;<=>_`")) set_class(table, b, CLASS_MARKUP);
  for (unsigned b = 0; b < 128; ++b)
    if (!is_ascii_alnum(b) && b != '+' && b != '/' && b != '-' && b != '_' && b != '=') table[b] |= CLASS_NOT_BASE64;
  return table;
}

bool is_referer(std::string_view name) {
  constexpr std::string_view referer = "referer";
  if (name.size() != referer.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != referer[i]) return false;
  }
  return true;
}

constexpr std::uint8_t HEADER_VALUE = 4;

}  // namespace

const std::array<std::uint16_t, 128>& char_class_table() {
  static constinit Once<std::array<std::uint16_t, 128>> CHAR_CLASS_TABLE{
      [] { return new std::array<std::uint16_t, 128>(build_char_class_table()); }};
  return CHAR_CLASS_TABLE.get();
}

InputTraits compute_traits(std::string_view text, std::uint8_t input_type, const std::string_view* header_name) {
  const auto& table = char_class_table();
  InputTraits traits;
  // A Referer header value falls back to input type 0; any other header, or a null header_name,
  // keeps the given type.
  traits.input_type = (input_type == HEADER_VALUE && header_name && is_referer(*header_name)) ? 0 : input_type;
  std::uint16_t classes = 0;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      classes |= CLASS_NON_ASCII;
    } else {
      traits.ascii_set.add(b);
      classes |= table[b];
    }
  }
  // Text made only of base64 characters is still marked not-base64 when '=' appears anywhere but
  // at the end: "ab=cd" gets the bit, "abcd=" does not. text.back() is safe here because finding
  // '=' means the text is not empty.
  if (!(classes & CLASS_NOT_BASE64) && traits.ascii_set.contains('=') && text.back() != '=')
    classes |= CLASS_NOT_BASE64;
  traits.classes = classes;
  return traits;
}

}  // namespace torvane
