// The library's logging statements: a process-wide level filter tested before anything is formatted,
// and one logger installed at initialization (core/agent_config/logger.h). Until then every line is
// dropped.
//
// Each source file that logs declares its target, exactly as the log lines name it:
//   static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::input";
// and logs with LOG_ERROR / LOG_WARN / LOG_INFO / LOG_DEBUG / LOG_TRACE (fmt format strings).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::logging {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::array<std::string_view, 6> LOG_LEVEL_NAMES = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

inline std::string_view level_name(Level level) { return LOG_LEVEL_NAMES[static_cast<std::size_t>(level)]; }

// "error", "warn", "info", "debug" or "trace" in any case; nothing for any other text, "off" included.
std::optional<Level> parse_level_name(std::string_view text);

// The logging facility's level specification: a level name in any case, or "off" or the empty text
// for nothing (Level::Off); nothing for any other text.
std::optional<Level> parse_specification(std::string_view specification);

// The most verbose level any line can pass; Off until a logger is installed.
extern std::atomic<std::uint8_t> LEVEL_FILTER;

inline bool enabled(Level level) noexcept {
  return static_cast<std::uint8_t>(level) <= LEVEL_FILTER.load(std::memory_order_relaxed);
}

// Hands one message to the installed logger; dropped when there is none or it cannot be written.
void write(Level level, std::string_view target, unsigned line, std::string_view message) noexcept;

// A request value as log lines print it: its first 128 characters (up to the first byte that is not
// UTF-8) with control characters, line and paragraph separators, bidi controls and the backslash
// escaped (so a value cannot start a line of its own or pass for an escape), or, for credentials
// (cookie values and the values of the authorization, proxy-authorization, cookie and set-cookie
// headers), only its size.
std::string loggable_value(std::string_view value, std::uint8_t input_type = 0, std::string_view header_name = {});

namespace detail {
template <typename... Args>
void log_formatted(Level level, std::string_view target, unsigned line, fmt::format_string<Args...> format,
                   Args&&... args) noexcept {
  try {
    write(level, target, line, fmt::format(format, std::forward<Args>(args)...));
  } catch (...) {
    // A line that cannot be built is dropped; logging never fails a caller.
  }
}
}  // namespace detail

}  // namespace torvane::logging

#define TORVANE_LOG(level, ...)                                                               \
  do {                                                                                        \
    if (::torvane::logging::enabled(level))                                                   \
      ::torvane::logging::detail::log_formatted(level, LOG_TARGET, __LINE__, __VA_ARGS__);    \
  } while (0)
#define LOG_ERROR(...) TORVANE_LOG(::torvane::logging::Level::Error, __VA_ARGS__)
#define LOG_WARN(...) TORVANE_LOG(::torvane::logging::Level::Warn, __VA_ARGS__)
#define LOG_INFO(...) TORVANE_LOG(::torvane::logging::Level::Info, __VA_ARGS__)
#define LOG_DEBUG(...) TORVANE_LOG(::torvane::logging::Level::Debug, __VA_ARGS__)
#define LOG_TRACE(...) TORVANE_LOG(::torvane::logging::Level::Trace, __VA_ARGS__)
