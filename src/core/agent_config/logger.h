// The process-wide logger and the logging state that initialization and change_log_settings manage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/agent_config/log_file.h"
#include "core/agent_config/logging.h"
#include "core/agent_config/poisoning_mutex.h"
#include "base/failure.h"

namespace torvane::logging {

// The logging facility's own level-specification variable: when set, its value replaces the
// specification the library chooses when the logger is created.
inline constexpr const char* SPECIFICATION_VARIABLE = "QUILLMAR_LOG";

// The installed logger: its log file, and the level specification that sets LEVEL_FILTER.
class Logger {
 public:
  explicit Logger(const std::string& path) : file_(path) {}

  // An error for a text that is no specification; the filter then stays as it was.
  std::optional<Failure> replace_specification(std::string_view specification);

  void write(Level level, std::string_view target, unsigned line, std::string_view message) noexcept;

  LogFile& file() { return file_; }

 private:
  LogFile file_;
};

// Creates the log file in the directory and installs the logger as the process-wide logger, with
// the level's name as specification when enabled and the empty one when not. Errors: a directory
// that does not exist or is not a directory, a specification variable that holds no specification,
// a logger already installed in this process, a file that cannot be created.
std::variant<Logger*, Failure> create_logger(bool enabled, Level level, std::string_view directory);

struct LoggingState {
  Logger* logger = nullptr;  // installed once, never destroyed
  bool initialized = false;
  bool enabled = false;
};

using StateGuard = PoisoningMutex<LoggingState>::Guard;

// Write access to the one LoggingState; raises a Failure when the lock is poisoned.
StateGuard lock_state();

// Switches logging on or off or changes its level; raises a Failure with the error.
void change_log_settings(bool enable_logging, Level level);

}  // namespace torvane::logging
