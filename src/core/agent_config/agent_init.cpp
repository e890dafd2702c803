/*
 * Sets up logging once per process. initialize first builds the rule configuration table. Then,
 * under the logging-state lock, it fills the state from both environment variables when they are
 * usable, else from the options, else marks it initialized with logging off. A logger that cannot
 * be created leaves the state uninitialized, and its failure is thrown after the lock is released.
 */
#include "core/agent_config/agent_init.h"

#include <cstdlib>
#include <variant>

#include "core/agent_config/definitions.h"
#include "core/agent_config/logger.h"
#include "text/utf8.h"

namespace torvane {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::agent_config::agent_init";

constexpr const char* LEVEL_VARIABLE = "QUILLMAR_TORVANE_LOG_LEVEL";
constexpr const char* DIRECTORY_VARIABLE = "QUILLMAR_TORVANE_LOG_DIR";

// A variable's value; nothing when it is missing or not UTF-8.
std::optional<std::string> environment_text(const char* name) {
  // The getenv result is copied at once, and the pointer is not kept past this call.
  const char* value = std::getenv(name);
  if (value == nullptr || !text::is_utf8(value)) return std::nullopt;
  return std::string(value);
}

struct EnvironmentSettings {
  logging::Level level;
  std::string directory;
};

// Usable only when the level variable names a level and the directory variable is present.
std::optional<EnvironmentSettings> environment_settings() {
  const auto level_text = environment_text(LEVEL_VARIABLE);
  // A level name that does not parse makes the environment unusable, even when the directory
  // variable is set.
  const auto level = level_text ? logging::parse_level_name(*level_text) : std::nullopt;
  auto directory = environment_text(DIRECTORY_VARIABLE);
  // Both variables are needed. With the level set and no directory, the options are used instead.
  if (!level || !directory) return std::nullopt;
  return EnvironmentSettings{*level, std::move(*directory)};
}

// Fills an uninitialized state from the environment, else from the options, else without a logger.
std::optional<Failure> initialize_state(logging::LoggingState& state, const std::optional<InitOptions>& options) {
  if (const auto environment = environment_settings()) {
    // A logger configured from the environment is always enabled, whatever the options say.
    auto created = logging::create_logger(true, environment->level, environment->directory);
    // The failure is returned before the state is touched, so initialized stays false and a later
    // call may try again.
    if (auto* error = std::get_if<Failure>(&created)) return std::move(*error);
    state.logger = std::get<logging::Logger*>(created);
    state.initialized = true;
    state.enabled = true;
    LOG_INFO("torvane {} successfully initialized from environment variables. Log level: {}.", VERSION_TEXT,
             logging::level_name(environment->level));
    return std::nullopt;
  }
  if (options) {
    auto created = logging::create_logger(options->enable_logging, options->level, options->directory);
    if (auto* error = std::get_if<Failure>(&created)) return std::move(*error);
    state.logger = std::get<logging::Logger*>(created);
    state.initialized = true;
    // A logger is created from the options even when logging is off, and enabled follows the flag.
    state.enabled = options->enable_logging;
    if (options->enable_logging)
      LOG_INFO("torvane {} successfully initialized from options. Log level: {}.", VERSION_TEXT,
               logging::level_name(options->level));
    return std::nullopt;
  }
  // With no source, the state still counts as initialized, so later calls with options change
  // nothing.
  state.initialized = true;
  state.enabled = false;
  return std::nullopt;
}

}  // namespace

void initialize(const std::optional<InitOptions>& options) {
  // The rule table is built before the lock is taken, so it exists even when logging setup fails.
  rule_configs();
  std::optional<Failure> error;
  {
    logging::StateGuard state = logging::lock_state();
    // The flag is tested under the lock, so concurrent first callers set the state up only once.
    if (!state->initialized) error = initialize_state(*state, options);
  }
  // The failure is thrown only after the guard's scope has ended, so the state lock is already
  // released.
  if (error) throw *error;
  LOG_TRACE("agent init was called successfully");
}

}  // namespace torvane
