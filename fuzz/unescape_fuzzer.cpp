// HTML and JavaScript unescaping directly, on any UTF-8 text (NULs included): the same as plain
// scanners written from their definitions, run from every escape character without shortcuts.
#include <optional>

#include "core/evaluation/rules/reflected_xss/html_unescape.h"
#include "core/evaluation/rules/reflected_xss/js_escape.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Recognised {
  // Bytes the escape covers, counted from its escape character.
  std::size_t length;
  char32_t character;
};

// Gives -1 for a character that is not a digit in the base; base 10 takes only 0 to 9.
int digit_value(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// h1 h2 naming a lowercase letter.
std::optional<char32_t> letter(std::string_view s, std::size_t k) {
  // "7a" names 0x7A, 'z'; "60" is rejected, since a low digit of 0 with 6 lies below 'a', as does
  // anything past "7a".
  if (k + 1 >= s.size()) return std::nullopt;
  const int low = digit_value(s[k + 1], 16);
  if (s[k] == '6' && low >= 1) return static_cast<char32_t>(0x60 + low);
  if (s[k] == '7' && low >= 0 && low <= 10) return static_cast<char32_t>(0x70 + low);
  return std::nullopt;
}

std::optional<Recognised> js_scan(std::string_view s, std::size_t m) {
  if (s.compare(m, 2, "\\x") == 0) {
    if (const auto c = letter(s, m + 2)) return Recognised{4, *c};
  } else if (s.compare(m, 4, "\\u00") == 0) {
    if (const auto c = letter(s, m + 4)) return Recognised{6, *c};
  } else if (s.compare(m, 3, "\\u{") == 0) {
    std::size_t k = m + 3;
    while (k < s.size() && s[k] == '0') ++k;
    if (const auto c = letter(s, k); c && k + 2 < s.size() && s[k + 2] == '}') return Recognised{k + 3 - m, *c};
  }
  return std::nullopt;
}

std::optional<Recognised> html_scan(std::string_view s, std::size_t m) {
  static constexpr std::pair<std::string_view, char32_t> NAMES[] = {
      {"lt", '<'},     {"LT", '<'},     {"gt", '>'},     {"GT", '>'},     {"amp", '&'},    {"AMP", '&'},
      {"tab", '\t'},   {"TAB", '\t'},   {"num", '#'},    {"NUM", '#'},    {"quot", '"'},   {"QUOT", '"'},
      {"apos", '\''},  {"APOS", '\''},  {"lpar", '('},   {"LPAR", '('},   {"rpar", ')'},   {"RPAR", ')'},
      {"plus", '+'},   {"PLUS", '+'},   {"semi", ';'},   {"SEMI", ';'},   {"lsqb", '['},   {"LSQB", '['},
      {"rsqb", ']'},   {"RSQB", ']'},   {"lcub", '{'},   {"LCUB", '{'},   {"rcub", '}'},   {"RCUB", '}'},
      {"comma", ','},  {"colon", ':'},  {"period", '.'}, {"lbrack", '['}, {"rbrack", ']'}, {"equals", '='},
      {"lbrace", '{'}, {"rbrace", '}'}, {"percent", '%'}};
  std::size_t k = m + 1;
  const auto ascii = [&](std::size_t i) { return i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; };
  const auto is_letter = [&](std::size_t i) { return ascii(i) && std::isalpha(static_cast<unsigned char>(s[i])); };
  while (ascii(k) && !is_letter(k) && s[k] != '#') ++k;
  if (!ascii(k)) return std::nullopt;
  if (is_letter(k)) {
    const std::size_t from = k;
    while (ascii(k) && s[k] != ';') ++k;
    if (!ascii(k)) return std::nullopt;
    const std::string_view name = s.substr(from, k - from);
    for (const auto& [known, character] : NAMES)
      if (name == known) return Recognised{k + 1 - m, character};
    return std::nullopt;
  }
  ++k;  // '#'
  unsigned base = 10;
  if (ascii(k) && (s[k] == 'x' || s[k] == 'X')) base = 16, ++k;
  // At least one digit of the base must follow '#' or "#x".
  if (!ascii(k) || digit_value(s[k], base) < 0) return std::nullopt;
  std::uint64_t value = 0;
  for (; ascii(k) && digit_value(s[k], base) >= 0; ++k) {
    value = value * base + static_cast<std::uint64_t>(digit_value(s[k], base));
    // Stopping above 32 bits keeps long digit runs from overflowing value.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // The digits must be followed by an ASCII byte, so digits at the very end fail; surrogates and
  // values past 0x10FFFF fail too.
  if (!ascii(k) || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // The ';' is optional: "&#65x" gives 'A' with length 4, leaving the 'x'.
  return Recognised{(s[k] == ';' ? k + 1 : k) - m, static_cast<char32_t>(value)};
}

template <typename Scan>
std::optional<std::string> pass(std::string_view s, char escape, Scan scan) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t m = 0; m < s.size(); ++m) {
    // Escape characters inside a replaced sequence are skipped; the next one after it is tried
    // again.
    if (s[m] != escape || m < copied) continue;
    if (const auto r = scan(s, m)) {
      if (!out) out.emplace();
      out->append(s.substr(copied, m - copied));
      torvane::text::append_utf8(*out, r->character);
      copied = m + r->length;
    }
  }
  if (out) out->append(s.substr(copied));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::valid_utf8(text)) return 0;
  using namespace torvane::reflected_xss;
  const auto html = html_unescape(text);
  // The optionals must agree: both empty, or both the same string.
  fuzz::check(html == pass(text, '&', html_scan), "HTML unescaping differs");
  // Decoded characters leave out surrogates and values past 0x10FFFF, so the output must stay
  // valid UTF-8.
  if (html) fuzz::check(fuzz::valid_utf8(*html), "HTML unescaping made invalid UTF-8");
  const auto js = js_unescape(text);
  fuzz::check(js == pass(text, '\\', js_scan), "JavaScript unescaping differs");
  if (js) fuzz::check(fuzz::valid_utf8(*js), "JavaScript unescaping made invalid UTF-8");
  return 0;
}
