#include "core/agent_config/logging.h"

#include <algorithm>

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

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Control characters as visible escapes: a value never ends a log line early or drives a terminal.
std::string escape_controls(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); }))
    return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_control(static_cast<unsigned char>(c)))
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        else
          out += c;
    }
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
  return escape_controls(value.substr(0, text::prefix_bytes_for_chars(value, LOGGED_VALUE_CHARS)));
}

}  // namespace torvane::logging
