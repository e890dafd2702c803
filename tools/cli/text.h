// Text helpers of the quillmar command: UTF-8 checks, URL decoding, and the escaping that keeps
// untrusted request text from driving the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar_cli {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: well-formed sequences are kept, every other byte becomes the character
// of the same number (U+0080..U+00FF), as a Latin-1 reading would give. Lossless and linear.
std::string to_valid_utf8(std::string_view bytes);

// Number of characters (code points) of valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// Decodes %XX escapes (and '+' as space when plus_is_space); a '%' not followed by two hexadecimal
// digits stays literal. The result is made valid UTF-8 with to_valid_utf8.
std::string percent_decode(std::string_view text, bool plus_is_space);

// The text as it may be shown on a terminal: backslash, control characters (C0, DEL, C1), the
// Unicode format characters that reorder or hide text (bidirectional controls, zero-width
// characters, line and paragraph separators) and invalid bytes become visible escapes.
std::string escape(std::string_view text);

// escape(), cut to at most max_chars displayed characters (the cut marked with "…").
std::string escape_cut(std::string_view text, std::size_t max_chars);

// Pads (or leaves) escaped text to a width counted in characters.
std::string pad(const std::string& shown, std::size_t width);

// Splits on a separator character; empty pieces are kept.
std::vector<std::string_view> split(std::string_view text, char separator);

std::string_view trim(std::string_view text);

// ASCII case-insensitive equality.
bool iequals(std::string_view a, std::string_view b);

std::string lower(std::string_view text);

}  // namespace quillmar_cli
