#include "core/agent_config/logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "base/fork_safety.h"

namespace torvane::logging {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::agent_config::logging";

// The one process-wide logger; set once, never reset or destroyed (host threads may log while the
// process exits).
std::atomic<Logger*> INSTALLED{nullptr};

// Constant-initialized and never destroyed.
constinit PoisoningMutex<LoggingState> LOGGING_STATE;

void lock_state_for_fork() noexcept { LOGGING_STATE.lock_for_fork(); }
void unlock_state_after_fork() noexcept { LOGGING_STATE.unlock_after_fork(); }
const ForkLockRegistration STATE_FORK_LOCK{ForkLockRank::LoggingState, lock_state_for_fork, unlock_state_after_fork};

// The logger cannot be installed or replaced while a fork holds the state lock, so both handlers see
// the same one.
void lock_file_for_fork() noexcept {
  if (Logger* logger = INSTALLED.load(std::memory_order_acquire)) logger->file().lock_for_fork();
}
void unlock_file_after_fork() noexcept {
  if (Logger* logger = INSTALLED.load(std::memory_order_acquire)) logger->file().unlock_after_fork();
}
const ForkLockRegistration FILE_FORK_LOCK{ForkLockRank::LogFile, lock_file_for_fork, unlock_file_after_fork};

// The specification the logger starts with: the facility's variable when it is set, else the library's.
std::variant<Level, Failure> initial_specification(bool enabled, Level level) {
  const char* variable = std::getenv(SPECIFICATION_VARIABLE);
  if (variable == nullptr) return enabled ? level : Level::Off;
  if (const auto parsed = parse_specification(variable)) return *parsed;
  return Failure(
      fmt::format("{} holds no level specification (a level name, \"off\" or empty)", SPECIFICATION_VARIABLE));
}

// The change of settings, made under the lock; an error leaves the state as it was.
std::optional<Failure> change_settings(LoggingState& state, bool enable_logging, Level level) {
  if (!state.initialized) return Failure("re-init was called before logging was initialized");
  if (state.enabled) {
    if (enable_logging) {
      if (state.logger != nullptr)
        if (auto error = state.logger->replace_specification(level_name(level))) return error;
      LOG_INFO("torvane changed log level to: {}.", level_name(level));
    } else {
      LOG_INFO("torvane disabling logging.");
      if (state.logger != nullptr)
        if (auto error = state.logger->replace_specification("")) return error;
      state.enabled = false;
    }
  } else if (enable_logging) {
    if (state.logger != nullptr)
      if (auto error = state.logger->replace_specification(level_name(level))) return error;
    state.enabled = true;
    LOG_INFO("torvane enabling logging. log level set to: {}", level_name(level));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> Logger::replace_specification(std::string_view specification) {
  const auto level = parse_specification(specification);
  if (!level) return Failure(fmt::format("invalid level specification: {}", specification));
  LEVEL_FILTER.store(static_cast<std::uint8_t>(*level), std::memory_order_relaxed);
  return std::nullopt;
}

void Logger::write(Level level, std::string_view target, unsigned line, std::string_view message) noexcept {
  try {
    fmt::memory_buffer buffer;
    format_log_line(buffer, Clock::now(), level, target, line, message);
    file_.write_line(std::string_view(buffer.data(), buffer.size()));
  } catch (...) {
    // Out of memory while formatting: the line is dropped.
  }
}

void write(Level level, std::string_view target, unsigned line, std::string_view message) noexcept {
  if (Logger* logger = INSTALLED.load(std::memory_order_acquire)) logger->write(level, target, line, message);
}

std::variant<Logger*, Failure> create_logger(bool enabled, Level level, std::string_view directory) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(std::filesystem::path(directory), ignored))
    return Failure(fmt::format("log path is not a directory: {}", directory));

  const auto specification = initial_specification(enabled, level);
  if (const auto* error = std::get_if<Failure>(&specification)) return *error;

  // Checked before the file is created, so that a refused installation leaves no empty file behind.
  if (INSTALLED.load(std::memory_order_acquire) != nullptr)
    return Failure("a logger is already installed in this process");

  const std::string name = log_file_name(Clock::now(), static_cast<long>(::getpid()));
  Logger* logger = nullptr;
  try {
    logger = new Logger((std::filesystem::path(directory) / name).string());
  } catch (const Failure& error) {
    return error;
  }

  Logger* expected = nullptr;
  if (!INSTALLED.compare_exchange_strong(expected, logger, std::memory_order_acq_rel)) {
    delete logger;
    return Failure("a logger is already installed in this process");
  }
  LEVEL_FILTER.store(static_cast<std::uint8_t>(std::get<Level>(specification)), std::memory_order_relaxed);
  return logger;
}

StateGuard lock_state() {
  auto guard = LOGGING_STATE.lock();
  if (!guard) {
    LOG_ERROR("cannot get mu access to logging configuration");
    throw Failure("the logging configuration lock is poisoned: an earlier holder failed while holding it");
  }
  LOG_TRACE("acquired mut access to logging configuration");
  return std::move(*guard);
}

void change_log_settings(bool enable_logging, Level level) {
  std::optional<Failure> error;
  {
    StateGuard state = lock_state();
    error = change_settings(*state, enable_logging, level);
  }
  if (error) throw *error;
}

}  // namespace torvane::logging
