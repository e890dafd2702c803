// The form decoder directly, on any UTF-8 text (NULs included): the same pairs as a plain
// character-by-character decoder written from the definition, every text valid UTF-8.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_checks.h"
#include "urlencoded/decode.h"

namespace {

// Gives the value of one hex digit in either case, such as 'b' or 'B' giving 11, and -1 for any
// other character.
int hex(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Returns key, value, key, value… in one flat list. A pair that ended with '&' is emitted only
// when the next character arrives or the text ends.
std::vector<std::string> reference_decode(std::string_view body) {
  std::vector<std::string> texts;
  std::u32string key, value;
  enum State { Key, Value, Escape, PairEnd } state = Key;
  bool escape_into_value = false;
  int digit = -1;
  const auto emit = [&] {
    // A pair whose key and value are both empty is dropped, so "&&" or "=" yields no pairs.
    if (!key.empty() || !value.empty()) {
      texts.push_back(fuzz::reference::utf8_of(key));
      texts.push_back(fuzz::reference::utf8_of(value));
    }
    key.clear();
    value.clear();
  };
  for (const char32_t c : fuzz::reference::chars_of(body)) {
    if (state == PairEnd) emit(), state = Key;
    // Chosen before the switch because Escape must write to whichever side the '%' appeared in.
    std::u32string& target = escape_into_value ? value : key;
    switch (state) {
      case Key:
      case Value: {
        std::u32string& into = state == Key ? key : value;
        if (c == '%') {
          escape_into_value = state == Value, digit = -1, state = Escape;
        } else if (c == '&') {
          state = PairEnd;
        } else if (c == '+') {
          into += U' ';
        } else if (c == '=' && state == Key) {
          state = Value;
        } else {
          into += c;
        }
        break;
      }
      case Escape:
        // The first digit is kept as its raw character so that it can be copied back unchanged if
        // the second one is not hex.
        if (hex(c) >= 0 && digit < 0) {
          digit = static_cast<int>(c);
          break;
        }
        if (hex(c) >= 0) {
          // "%4a" appends 16*4+10 = 0x4A, 'J'. The sum is added as a code point, so "%C3" appends
          // U+00C3 rather than a raw byte.
          target += static_cast<char32_t>(16 * hex(static_cast<char32_t>(digit)) + hex(c));
        } else {
          // A broken escape is kept literally, including its last character even when that is '&',
          // '+' or '%': "%&" stays "%&" inside the key.
          target += U'%';
          if (digit >= 0) target += static_cast<char32_t>(digit);
          target += c;
        }
        state = escape_into_value ? Value : Key;
        break;
      case PairEnd:
        break;
    }
  }
  // An escape cut off by the end of the text is kept as written: "a%4" decodes to "a%4".
  if (state == Escape) {
    std::u32string& target = escape_into_value ? value : key;
    target += U'%';
    if (digit >= 0) target += static_cast<char32_t>(digit);
  }
  emit();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // Input that is not valid UTF-8 is skipped, since the decoder is only defined on UTF-8 text.
  if (!fuzz::valid_utf8(body)) return 0;
  std::vector<std::string> texts;
  for (const auto& pair : torvane::urlencoded::decode(body)) {
    fuzz::check(fuzz::valid_utf8(pair.key) && fuzz::valid_utf8(pair.value), "decoded text is not UTF-8");
    texts.push_back(pair.key);
    texts.push_back(pair.value);
  }
  // Comparing the flat lists requires the same pairs, in the same order and the same number.
  fuzz::check(texts == reference_decode(body), "decoded differently");
  return 0;
}
