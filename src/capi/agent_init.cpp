// init, init_with_options, change_log_settings.
#include "core/agent_config/agent_init.h"

#include "capi/guard.h"
#include "core/agent_config/logger.h"
#include "quillmar.h"

namespace {

using torvane::logging::Level;

// A level text from the caller: null or not UTF-8 means WARN, as does any text that names no level.
Level level_from_c(const char* text) {
  if (text == nullptr) return Level::Warn;
  std::string_view view(text);
  if (!torvane::text::is_utf8(view)) view = "WARN";
  return torvane::logging::parse_level_name(view).value_or(Level::Warn);
}

// Runs the work, raising its error wrapped in the export's failure message.
template <typename Work>
void wrapping_errors(std::string_view message, Work&& work) {
  try {
    work();
  } catch (const torvane::Failure& error) {
    throw torvane::Failure(message, error);
  } catch (const std::exception& error) {
    throw torvane::Failure(message, error.what());
  }
}

}  // namespace

extern "C" {

int32_t init(void) {
  return quillmar_c::guarded("", "", int32_t{-1}, [] {
    wrapping_errors("Failed agent_init", [] { torvane::initialize(std::nullopt); });
    return int32_t{0};
  });
}

int32_t init_with_options(uint8_t enable_logging, const char* log_dir, const char* log_level) {
  return quillmar_c::guarded("", "", int32_t{-1}, [&] {
    const std::string_view directory =
        quillmar_c::c_text(log_dir, "assertion failed: !log_dir.is_null()", "Failed to convert log_dir");
    const Level level = level_from_c(log_level);
    const torvane::InitOptions options{level, std::string(directory), quillmar_c::c_bool(enable_logging)};
    wrapping_errors("Failed agent_init", [&] { torvane::initialize(options); });
    return int32_t{0};
  });
}

int32_t change_log_settings(uint8_t enable_logging, const char* log_level) {
  return quillmar_c::guarded("", "", int32_t{-1}, [&] {
    const Level level = level_from_c(log_level);
    wrapping_errors("Failed agent re_init", [&] { torvane::logging::change_log_settings(quillmar_c::c_bool(enable_logging), level); });
    return int32_t{0};
  });
}

}  // extern "C"
