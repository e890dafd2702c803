// Which ASCII characters and character classes occur in an input: computed once per input so that
// rules can reject most inputs with a few bit tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace torvane {

inline constexpr std::uint16_t CLASS_HSPACE = 0x001;
inline constexpr std::uint16_t CLASS_NON_ASCII = 0x002;
inline constexpr std::uint16_t CLASS_ALNUM = 0x004;
inline constexpr std::uint16_t CLASS_SPECIAL = 0x008;
inline constexpr std::uint16_t CLASS_LINE_BREAK = 0x010;
inline constexpr std::uint16_t CLASS_SHELL = 0x020;
inline constexpr std::uint16_t CLASS_SQL = 0x040;
inline constexpr std::uint16_t CLASS_MARKUP = 0x080;
inline constexpr std::uint16_t CLASS_NOT_BASE64 = 0x100;

// Any class other than letters and digits.
inline constexpr std::uint16_t CLASSES_BEYOND_ALNUM = 0xFFFB;

// 128 bits, one per ASCII byte.
struct AsciiSet {
  std::uint64_t low = 0;   // bytes 0..63
  std::uint64_t high = 0;  // bytes 64..127

  void add(unsigned char b) { (b < 64 ? low : high) |= std::uint64_t{1} << (b & 63); }
  bool contains(char32_t c) const {
    return c < 128 && (((c < 64 ? low : high) >> (c & 63)) & 1u) != 0;
  }
  bool operator==(const AsciiSet&) const = default;
};

struct InputTraits {
  AsciiSet ascii_set;
  std::uint16_t classes = 0;
  std::uint8_t input_type = 0;  // the input type code, or 0 when no input type applies

  bool has(std::uint16_t class_bits) const { return (classes & class_bits) != 0; }
};

// The class bits of each ASCII byte (every class except CLASS_NON_ASCII), built once.
const std::array<std::uint16_t, 128>& char_class_table();

// Traits of a text; a header value (type 4) of the "referer" header carries input type 0.
InputTraits compute_traits(std::string_view text, std::uint8_t input_type, const std::string_view* header_name = nullptr);

}  // namespace torvane
