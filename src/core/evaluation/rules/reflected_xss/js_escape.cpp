#include "core/evaluation/rules/reflected_xss/js_escape.h"

#include "core/evaluation/rules/reflected_xss/decoding_pass.h"
#include "text/ascii.h"

namespace torvane::reflected_xss {

namespace {

// The lowercase letter 0x61..0x7A written as the hexadecimal digits h1 h2 (letters in either case).
std::optional<char> escaped_letter(int h1, int h2) {
  if (h1 == '6' && h2 != '0' && text::is_hex_digit(static_cast<char32_t>(h2)))
    return static_cast<char>(0x60 + text::hex_value(static_cast<char32_t>(h2)));
  if (h1 == '7' && (text::is_ascii_digit(static_cast<char32_t>(h2)) || h2 == 'a' || h2 == 'A'))
    return static_cast<char>(0x70 + text::hex_value(static_cast<char32_t>(h2)));
  return std::nullopt;
}

// The escape that starts with the backslash at m: `\x` h1 h2, `\u00` h1 h2 or `\u{` 0* h1 h2 `}`.
std::optional<Recognised> scan_escape(std::string_view s, std::size_t m) {
  // The byte at k, or -1 past the end (which no form accepts).
  const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<int>(static_cast<unsigned char>(s[k])) : -1; };
  std::size_t k = m + 1;
  if (at(k) == 'x') {
    if (const auto letter = escaped_letter(at(k + 1), at(k + 2))) return Recognised{4, static_cast<char32_t>(*letter)};
    return std::nullopt;
  }
  if (at(k) != 'u') return std::nullopt;
  ++k;
  if (at(k) == '0') {
    if (at(k + 1) != '0') return std::nullopt;
    if (const auto letter = escaped_letter(at(k + 2), at(k + 3))) return Recognised{6, static_cast<char32_t>(*letter)};
    return std::nullopt;
  }
  if (at(k) != '{') return std::nullopt;
  ++k;
  while (at(k) == '0') ++k;
  const auto letter = escaped_letter(at(k), at(k + 1));
  if (!letter || at(k + 2) != '}') return std::nullopt;
  return Recognised{k + 3 - m, static_cast<char32_t>(*letter)};
}

}  // namespace

std::optional<std::string> js_unescape(std::string_view text) { return decoding_pass(text, '\\', scan_escape); }

}  // namespace torvane::reflected_xss
