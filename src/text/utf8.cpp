/*
 * Validates, decodes, encodes and counts UTF-8 held in byte strings. validate_utf8 is the strict
 * gate: it rejects overlong forms, surrogates and values above U+10FFFF. decode_utf8, char_count
 * and prefix_bytes_for_chars then assume text it has accepted, stepping by lead and continuation
 * bytes, while append_utf8 writes the inverse of decode_utf8.
 */
#include "text/utf8.h"

#include <fmt/format.h>

namespace torvane::text {

std::string Utf8Error::describe() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::optional<Utf8Error> validate_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      __builtin_memcpy(&word, s + i, 8);
      // Any byte with its high bit set stops the fast path. That byte is then checked on its own
      // below, and the fast path resumes after its sequence.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      // Only the second byte gets a narrowed range. 0xE0 needs A0 or more and 0xF0 needs 90 or
      // more, ruling out overlong forms, and 0xF4 stops at 8F to stay at or below U+10FFFF.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return Utf8Error{i, 1};
    }
    // Check the continuation bytes that are present; report the maximal invalid prefix.
    std::size_t k = 1;
    for (; k < width; ++k) {
      // The end is tested per byte, so a bad byte already present wins. "\xE0\x80" at the end
      // reports an invalid sequence of 1 byte, not an incomplete one, and "\xE2\x82/" reports 2
      // bytes at the lead.
      if (i + k >= n) return Utf8Error{i, std::nullopt};
      const unsigned char c = s[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : is_continuation_byte(c);
      if (!ok) return Utf8Error{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  const std::size_t width = utf8_sequence_length(b);
  // The lead byte's width is trusted, so the text must be valid. For C3 A9, c starts at 0x03, and
  // (0x03 << 6) | 0x29 gives U+00E9.
  char32_t c = width == 2 ? (b & 0x1F) : width == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < width && i + k < text.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
  i += width;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) count += !is_continuation_byte(static_cast<unsigned char>(ch));
  return count;
}

// Returns the offset of the lead byte of character max_chars + 1. For "é x" and 1 it is 2; with 0
// it is 0.
std::size_t prefix_bytes_for_chars(std::string_view text, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(static_cast<unsigned char>(text[i]))) continue;
    if (seen == max_chars) return i;
    ++seen;
  }
  return text.size();
}

}  // namespace torvane::text
