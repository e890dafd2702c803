// The frame shared by the JavaScript and HTML unescaping passes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace torvane::reflected_xss {

// A sequence of `length` bytes, starting at an escape character, that stands for one character.
struct Recognised {
  std::size_t length;
  char32_t character;
};

// For each occurrence m of the escape character, from left to right, unless it lies inside a
// sequence already replaced: scan(s, m) gives up or recognises a sequence, which replaces its bytes
// in the output. The output is created at the first recognition, with the input's length reserved;
// nothing when nothing was recognised.
template <typename Scan>
std::optional<std::string> decoding_pass(std::string_view s, char escape, Scan&& scan) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t m = s.find(escape); m != std::string_view::npos; m = s.find(escape, m + 1)) {
    if (m < copied) continue;
    const std::optional<Recognised> recognised = scan(s, m);
    if (!recognised) continue;
    if (!out) {
      out.emplace();
      out->reserve(s.size());
    }
    out->append(s.substr(copied, m - copied));
    text::append_utf8(*out, recognised->character);
    copied = m + recognised->length;
  }
  if (out) out->append(s.substr(copied));
  return out;
}

}  // namespace torvane::reflected_xss
