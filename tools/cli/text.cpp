/*
 * Provides the byte-level text helpers behind the command's output: UTF-8 validation, repair and
 * character counting, percent decoding, terminal escaping and small ASCII string utilities.
 * sequence_length is the one UTF-8 validator, and is_valid_utf8, to_valid_utf8 and escape all walk
 * their input with it, so they agree on which bytes are invalid. Repair turns each invalid byte
 * into a two-byte Latin-1 character, while escape shows it as a \xNN escape. count_chars and pad
 * count non-continuation bytes and so expect valid UTF-8, which escape always produces.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace quillmar_cli {
namespace {

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0 if there is none.
std::size_t sequence_length(std::string_view bytes) {
  // Needs at least one byte; every caller reaches it only from a loop with i below the size.
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Lead bytes C0, C1 and F5 to FF fall to the final else and are rejected.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input counts as invalid.
  if (bytes.size() < n) return 0;
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

char32_t decode(std::string_view seq) {
  const auto b0 = static_cast<unsigned char>(seq[0]);
  if (seq.size() == 1) return b0;
  // The mask drops the length bits of the lead byte: 0x7F >> 2 is 0x1F, so C3 A9 decodes as (0x03
  // << 6) | 0x29 = 0xE9.
  char32_t c = b0 & (0x7F >> seq.size());
  for (std::size_t i = 1; i < seq.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(seq[i]) & 0x3F);
  return c;
}

void append_latin1(std::string& out, unsigned char b) {
  // Only reached for bytes of 0x80 or more, since ASCII is always valid, so b >> 6 is 2 or 3; 0xE9
  // becomes C3 A9.
  out += static_cast<char>(0xC0 | (b >> 6));
  out += static_cast<char>(0x80 | (b & 0x3F));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that may not reach a terminal as they are.
bool must_escape(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(bytes.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  // Valid input is copied unchanged.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Each repaired byte grows to two bytes; the reserve is only a starting capacity.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes.substr(i));
    if (n == 0) {
      append_latin1(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Each character has exactly one non-continuation byte, so counting those counts characters.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must be present: "%41" gives "A", while "%4" at the end stays literal. A decoded
    // %2B yields '+', not a space, since it skips the plus check.
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  // Decoded bytes can form any sequence, so the result is repaired.
  return to_valid_utf8(out);
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char buffer[16];
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text.substr(i));
    if (n == 0) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += buffer;
      ++i;
      continue;
    }
    const char32_t c = decode(text.substr(i, n));
    // Doubling the backslash keeps literal backslashes distinct from the escapes this function
    // adds.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80 && must_escape(c)) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
      out += buffer;
    } else if (must_escape(c)) {
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string escape_cut(std::string_view text, std::size_t max_chars) {
  // Only the start of a long text can appear: escape no more of it than that. Every character shown
  // takes at most four bytes of the text, so a prefix of 4 * max_chars + 4 bytes shows more than
  // max_chars characters before any sequence the prefix cuts in two.
  const std::size_t limit = max_chars * 4 + 4;
  std::string shown = escape(text.substr(0, std::min(text.size(), limit)));
  // Short text that already fits is returned as escaped.
  if (text.size() <= limit && count_chars(shown) <= max_chars) return shown;
  std::size_t chars = 0, cut = 0;
  // One character is left for the ellipsis: max_chars 5 turns "abcdefg" into "abcd…".
  const std::size_t keep = max_chars > 0 ? max_chars - 1 : 0;
  // Walks the escaped text one character at a time by skipping continuation bytes.
  while (cut < shown.size() && chars < keep) {
    ++cut;
    while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  shown.resize(cut);
  return shown + "…";
}

std::string pad(const std::string& shown, std::size_t width) {
  const std::size_t n = count_chars(shown);
  // Text already at or beyond the width is returned uncut.
  return n >= width ? shown : shown + std::string(width - n, ' ');
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Letting i reach the size closes the last piece: "a,,b" gives a, an empty piece and b, and
  // empty text gives one empty piece; the views point into text.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::string_view trim(std::string_view text) {
  // Only spaces and tabs are trimmed.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold; bytes of 0x80 and above are compared as they are.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace quillmar_cli
