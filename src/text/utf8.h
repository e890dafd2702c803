// UTF-8 validation and character/byte position conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::text {

// Where a byte string stops being UTF-8: the prefix [0, valid_up_to) is valid; error_len is the
// length of the invalid sequence found there, or empty when the text ends inside a sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of 1 bytes from index 3" / "incomplete utf-8 byte sequence from index 3"
  std::string describe() const;
};

// Validates in one pass; nothing when the whole text is UTF-8.
std::optional<Utf8Error> validate_utf8(std::string_view bytes);

inline bool is_utf8(std::string_view bytes) { return !validate_utf8(bytes).has_value(); }

// Length in bytes of the UTF-8 sequence that starts with this lead byte (1 for continuation bytes).
inline std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

inline bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the scalar value starting at byte offset i of valid UTF-8 and advances i past it.
char32_t decode_utf8(std::string_view text, std::size_t& i);

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t c);

// Number of scalar values in valid UTF-8.
std::size_t char_count(std::string_view text);

// Byte length of the longest prefix of valid UTF-8 that holds at most max_chars scalar values.
std::size_t prefix_bytes_for_chars(std::string_view text, std::size_t max_chars);

}  // namespace torvane::text
