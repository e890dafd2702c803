#include "core/agent_config/logging.h"

#include <algorithm>

#include "text/utf8.h"

namespace torvane::logging {

std::atomic<std::uint8_t> LEVEL_FILTER{0};

void write(Level, std::string_view, unsigned, std::string_view) noexcept {
  // No logger can be installed yet: every line is dropped.
}

namespace {

constexpr std::size_t LOGGED_VALUE_CHARS = 128;
constexpr std::uint8_t COOKIE_VALUE = 2;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

bool is_credential_header(std::string_view name) {
  for (std::string_view secret : {"authorization", "proxy-authorization", "cookie", "set-cookie"})
    if (equals_ignoring_ascii_case(name, secret)) return true;
  return false;
}

}  // namespace

std::string loggable_value(std::string_view value, std::uint8_t input_type, std::string_view header_name) {
  if (input_type == COOKIE_VALUE || is_credential_header(header_name))
    return fmt::format("<redacted: {} bytes>", value.size());
  return std::string(value.substr(0, text::prefix_bytes_for_chars(value, LOGGED_VALUE_CHARS)));
}

}  // namespace torvane::logging
