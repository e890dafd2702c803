#include "core/evaluation/rules/cmd_injection/semantic_dangerous_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/once.h"
#include "core/agent_config/logging.h"
#include "text/ascii.h"
#include "text/regex.h"

namespace torvane::cmd_injection {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::rules::cmd_injection::semantic_dangerous_path";

constexpr std::array<std::string_view, 3> DANGEROUS_FILES = {"/etc/passwd", "/etc/shadow", "/etc/hosts"};

constexpr std::string_view QUOTES_AND_BACKSLASHES = "['\"\\\\]";
constexpr std::string_view RUNS_OF_SLASHES = "//*";
constexpr std::string_view CURRENT_DIRECTORY_SEGMENTS = "/\\./(\\./)*";

constexpr std::array<std::string_view, 3> PATTERNS = {QUOTES_AND_BACKSLASHES, RUNS_OF_SLASHES,
                                                      CURRENT_DIRECTORY_SEGMENTS};

struct Patterns {
  text::Regex quotes_and_backslashes{QUOTES_AND_BACKSLASHES};
  text::Regex runs_of_slashes{RUNS_OF_SLASHES};
  text::Regex current_directory_segments{CURRENT_DIRECTORY_SEGMENTS};
};

// Built on first use and never destroyed: host threads may still be evaluating at exit.
const Patterns& patterns() {
  static constinit Once<Patterns> instance{[] { return new Patterns(); }};
  return instance.get();
}

bool is_name_char(char c) { return text::is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_'; }

enum class State : std::uint8_t { Plain, Name, Braced };

// The command without its variable references ("$NAME", "${...}"), or nothing when a ":" occurs
// inside braces (the check is then decided). Every character the scanner tests is ASCII, so it
// copies the bytes of any other character unchanged.
std::optional<std::string> without_variable_references(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  State state = State::Plain;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    const char next = i + 1 < command.size() ? command[i + 1] : '\0';
    const bool has_next = i + 1 < command.size();
    switch (state) {
      case State::Plain:
        if (c == '$' && has_next && is_name_char(next)) {
          state = State::Name;
        } else if (c == '$' && next == '{') {
          state = State::Braced;
        } else {
          out += c;
        }
        break;
      case State::Name:
        if (c == '$' && next == '{') {
          ++i;
          state = State::Braced;
        } else if (!is_name_char(c)) {
          out += c;
          state = State::Plain;
        }
        break;
      case State::Braced:
        if (c == ':') return std::nullopt;  // a modifier
        if (c == '}') state = State::Plain;
        break;
    }
  }
  return out;
}

bool names_dangerous_file(std::string_view cleaned) {
  for (const std::string_view file : DANGEROUS_FILES)
    if (cleaned.find(file) != std::string_view::npos) return true;
  return false;
}

// Each clean-up pattern, where it could change the text: the text without any quote or backslash,
// without "//" or without "/./" is left as it is by the first, second or third pattern, so it is
// not searched.
bool decide(std::string_view command) {
  std::optional<std::string> plain = without_variable_references(command);
  if (!plain) return true;
  const Patterns& p = patterns();
  std::string cleaned = std::move(*plain);
  if (cleaned.find_first_of("'\"\\") != std::string::npos) cleaned = p.quotes_and_backslashes.replace_all(cleaned, "");
  if (cleaned.find("//") != std::string::npos) cleaned = p.runs_of_slashes.replace_all(cleaned, "/");
  if (cleaned.find("/./") != std::string::npos) cleaned = p.current_directory_segments.replace_all(cleaned, "/");
  return names_dangerous_file(cleaned);
}

}  // namespace

std::span<const std::string_view> dangerous_path_patterns() { return PATTERNS; }

bool contains_dangerous_path(std::string_view command) {
  const bool dangerous = decide(command);
  if (dangerous) {
    LOG_DEBUG("contains_dangerous_path - result: true. command: {}", logging::loggable_value(command));
  } else {
    LOG_TRACE("contains_dangerous_path - result: false. command: {}", logging::loggable_value(command));
  }
  return dangerous;
}

}  // namespace torvane::cmd_injection
