// Start-up: builds the rule configurations and sets up logging once per process, from the
// environment variables QUILLMAR_TORVANE_LOG_LEVEL and QUILLMAR_TORVANE_LOG_DIR or from options.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/agent_config/logging.h"

namespace torvane {

inline constexpr std::string_view VERSION_TEXT = "1.1.7 (build info: python-bindings-v0.15.0)";

struct InitOptions {
  logging::Level level = logging::Level::Warn;
  std::string directory;
  bool enable_logging = false;
};

// The first call initializes the logging state; every later one changes nothing. Without options and
// without usable environment variables no logger is installed. Raises a Failure with the error of a
// logger that cannot be created; the state then stays uninitialized, so a later call may try again.
void initialize(const std::optional<InitOptions>& options);

}  // namespace torvane
