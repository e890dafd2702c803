/*
 * Decides whether a long input is encoded binary content, using the character classes already
 * computed for it and a few bounded looks at its opening bytes. is_binary_data applies its tests
 * in order. First comes a 4096-byte length gate. Then input lacking CLASS_NOT_BASE64 is taken as
 * binary outright, and input with spaces or line breaks is ruled out. Last come a base64 data URI,
 * a 64-hex-digit prefix, or many percent-escapes of non-printable bytes. Each helper scans at most
 * a few hundred bytes, so its cost does not grow with input length.
 */
#include "core/is_safe_checkers/binary_data.h"

#include "core/evaluation/rules/input_traits.h"
#include "text/ascii.h"

namespace torvane {

namespace {

using text::hex_value;
using text::is_ascii_alnum;
using text::is_hex_digit;

constexpr std::size_t MIN_LENGTH = 4096;
constexpr std::size_t DATA_URI_WINDOW = 256;
constexpr std::size_t HEX_PREFIX = 64;
constexpr std::size_t ESCAPE_WINDOW = 256;
constexpr std::size_t ESCAPE_THRESHOLD = 64;  // exceeded by 3 x the count of non-printable escapes
constexpr std::string_view BASE64_MARKER = ";base64";

bool is_media_type_token(std::string_view part) {
  if (part.empty()) return false;
  for (const char ch : part) {
    const auto b = static_cast<unsigned char>(ch);
    // Each byte must be an ASCII letter or digit, or one of the listed punctuation characters. An
    // empty part fails earlier.
    if (!is_ascii_alnum(b) && std::string_view("!#$&-^_.+").find(ch) == std::string_view::npos) return false;
  }
  return true;
}

// "type/subtype" with both parts non-empty and made of media-type characters.
bool is_media_type(std::string_view media) {
  const std::size_t slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view type = media.substr(0, slash), subtype = media.substr(slash + 1);
  // A second slash rejects the whole value, so "a/b/c" is not a media type.
  return subtype.find('/') == std::string_view::npos && is_media_type_token(type) && is_media_type_token(subtype);
}

bool is_data_uri_payload_char(unsigned char b) {
  return is_ascii_alnum(b) || b == '+' || b == '/' || b == '-' || b == '_' || b == '=' || b == '\n' || b == '\r';
}

// "data:[type/subtype[;params]];base64," followed by base64 text in its first 256 bytes.
bool is_base64_data_uri(std::string_view s) {
  if (!s.starts_with("data:")) return false;
  const std::string_view r = s.substr(5);
  // The comma is looked for only in the first 256 bytes after "data:". A longer header is not
  // accepted.
  const std::size_t p = r.substr(0, DATA_URI_WINDOW).find(',');
  if (p == std::string_view::npos) return false;
  // The seven bytes before the comma must be ";base64". For "data:;base64,AAAA", p is 7 and the
  // media check below is skipped.
  if (p < BASE64_MARKER.size() || r.substr(p - BASE64_MARKER.size(), BASE64_MARKER.size()) != BASE64_MARKER) return false;
  if (p > BASE64_MARKER.size()) {
    std::string_view media = r.substr(0, p - BASE64_MARKER.size());
    // Parameters are dropped before the type is checked. "text/plain;charset=x;base64" keeps only
    // "text/plain".
    media = media.substr(0, media.find(';'));
    if (!is_media_type(media)) return false;
  }
  // Only the first 256 payload bytes are checked, and an empty payload passes.
  for (const char ch : r.substr(p + 1, DATA_URI_WINDOW))
    if (!is_data_uri_payload_char(static_cast<unsigned char>(ch))) return false;
  return true;
}

bool has_hex_prefix(std::string_view s) {
  if (s.size() < HEX_PREFIX) return false;
  for (const char ch : s.substr(0, HEX_PREFIX))
    if (!is_hex_digit(static_cast<unsigned char>(ch))) return false;
  return true;
}

bool has_many_unprintable_escapes(std::string_view s) {
  const std::size_t end = std::min(s.size(), ESCAPE_WINDOW);
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < end) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    // An escape may start only at i ≤ 253, so that all three of its bytes fall inside the 256-byte
    // window. The test i + 2 < size keeps both digits inside the string.
    if (i <= ESCAPE_WINDOW - 3 && i + 2 < s.size() && b[i] == '%' && is_hex_digit(b[i + 1]) && is_hex_digit(b[i + 2])) {
      const unsigned v = hex_value(b[i + 1]) * 16 + hex_value(b[i + 2]);
      if (v < 0x20 || v > 0x7E) ++count;
      i += 3;
    } else {
      ++i;
    }
  }
  // Each escape stands for three bytes. Twenty-two non-printable escapes give 66 > 64 and count as
  // binary, while twenty-one give 63 and do not.
  return count * 3 > ESCAPE_THRESHOLD;
}

}  // namespace

bool is_binary_data(std::string_view s, std::uint16_t classes) {
  if (s.size() < MIN_LENGTH) return false;
  // The order matters: this early true skips the whitespace test below.
  if (!(classes & CLASS_NOT_BASE64)) return true;
  if (classes & (CLASS_HSPACE | CLASS_LINE_BREAK)) return false;
  if (is_base64_data_uri(s)) return true;
  if (has_hex_prefix(s)) return true;
  return has_many_unprintable_escapes(s);
}

}  // namespace torvane
