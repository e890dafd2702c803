#include "core/agent_config/logging.h"

#include <algorithm>
#include <iterator>

#include "text/utf8.h"

namespace torvane::logging {

std::atomic<std::uint8_t> LEVEL_FILTER{0};

namespace {

constexpr std::size_t LOGGED_VALUE_CHARS = 128;
constexpr std::uint8_t COOKIE_VALUE = 2;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_credential_header(std::string_view name) {
  for (std::string_view secret : {"authorization", "proxy-authorization", "cookie", "set-cookie"})
    if (equals_ignoring_ascii_case(name, secret)) return true;
  return false;
}

// Characters that could end a log line early, forge one, reorder what a reader sees or pass for
// an escape of ours: C0 and C1 controls, DEL, the line and paragraph separators, the bidi embeddings,
// overrides and isolates, and the backslash itself.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == '\\';
}

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\\': out += "\\\\"; break;
    default:
      if (c < 0x80)
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(c));
      else
        fmt::format_to(std::back_inserter(out), "\\u{{{:04x}}}", static_cast<unsigned>(c));
  }
}

// Valid UTF-8 with those characters as visible escapes (\n, \x1b, \u{2028}, \\), so that a request
// value never ends a log line early, drives a terminal, or reads like an escape it is not.
std::string escape_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::decode_utf8(text, i);
    if (needs_escape(c))
      append_escaped(out, c);
    else
      out.append(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::optional<Level> parse_level_name(std::string_view text) {
  for (std::size_t code = 1; code < LOG_LEVEL_NAMES.size(); ++code)
    if (equals_ignoring_ascii_case(text, LOG_LEVEL_NAMES[code])) return static_cast<Level>(code);
  return std::nullopt;
}

std::optional<Level> parse_specification(std::string_view specification) {
  if (specification.empty() || equals_ignoring_ascii_case(specification, level_name(Level::Off))) return Level::Off;
  return parse_level_name(specification);
}

std::string loggable_value(std::string_view value, std::uint8_t input_type, std::string_view header_name) {
  if (input_type == COOKIE_VALUE || is_credential_header(header_name))
    return fmt::format("<redacted: {} bytes>", value.size());
  // The prefix is valid UTF-8: it ends before the first byte that is not.
  return escape_value(value.substr(0, text::prefix_bytes_for_chars(value, LOGGED_VALUE_CHARS)));
}

}  // namespace torvane::logging
