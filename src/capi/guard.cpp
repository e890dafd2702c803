#include "capi/guard.h"

#include <cstring>
#include <optional>
#include <utility>

#include "core/agent_config/logging.h"
#include "quillmar.h"

namespace quillmar_c {

namespace {

static constexpr std::string_view LOG_TARGET = "quillmar_c::panic_error";

// Per thread: the last failure's message and stack trace, until read or replaced.
thread_local std::optional<std::string> LAST_ERROR;
thread_local std::optional<std::string> LAST_TRACE;

void store(std::string message, std::string trace, std::string_view export_name, std::string_view export_target) noexcept {
  try {
    LOG_ERROR("Setting LAST_TRACE: {}", trace);
    LAST_TRACE = std::move(trace);
    LOG_ERROR("Panic during execution: {}", message);
    LOG_ERROR("Setting LAST_ERROR: {}", message);
    LAST_ERROR = std::move(message);
    if (!export_name.empty()) {
      const std::string_view& LOG_TARGET = export_target;
      LOG_ERROR("Unexpected error during '{}'", export_name);
    }
  } catch (...) {
    // Out of memory while recording: the failure value still reaches the caller.
  }
}

}  // namespace

void record_failure(const torvane::Failure& failure, std::string_view export_name, std::string_view export_target) noexcept {
  try {
    store(failure.message(), failure.trace().render(), export_name, export_target);
  } catch (...) {
  }
}

void record_unknown_failure(std::string_view what, std::string_view export_name, std::string_view export_target) noexcept {
  try {
    store(std::string(what), torvane::StackTrace::capture().render(), export_name, export_target);
  } catch (...) {
  }
}

std::string_view c_text(const char* text, const char* null_message, const char* conversion_message) {
  require(text != nullptr, null_message);
  const std::string_view view(text);
  if (const auto error = torvane::text::validate_utf8(view)) throw torvane::Failure(conversion_message, error->describe());
  return view;
}

}  // namespace quillmar_c

using quillmar_c::LAST_ERROR;
using quillmar_c::LAST_TRACE;
using quillmar_c::LOG_TARGET;

extern "C" {

int32_t last_error_message_length(void) {
  return LAST_ERROR ? static_cast<int32_t>(LAST_ERROR->size() + 1) : 0;
}

int32_t last_error_stack_length(void) {
  return LAST_TRACE ? static_cast<int32_t>(LAST_TRACE->size() + 1) : 0;
}

int32_t last_error_message(char* message_buffer, int32_t message_buffer_length, char* stack_buffer,
                           int32_t stack_buffer_length) {
  if (message_buffer == nullptr || stack_buffer == nullptr) {
    LOG_ERROR("Null pointer passed into last_error_message() as the buffer");
    return -1;
  }
  if (!LAST_ERROR) return 0;
  const std::string message = std::exchange(LAST_ERROR, std::nullopt).value();
  const std::string trace = std::exchange(LAST_TRACE, std::nullopt).value_or(std::string());
  if (message_buffer == stack_buffer) {
    LOG_WARN("Duplicate buffer passed. Stack and message buffer must be two, separate allocations");
    return -1;
  }
  const auto m = static_cast<int64_t>(message.size()), s = static_cast<int64_t>(trace.size());
  if (message_buffer_length <= m || stack_buffer_length <= s) {
    LOG_WARN("A buffer provided for writing the last error information was too small.");
    LOG_WARN("Buffer requires at least {} bytes for message but got {}, and {} bytes for the stack but got {}.", m + 1,
             message_buffer_length, s + 1, stack_buffer_length);
    return -1;
  }
  std::memcpy(message_buffer, message.data(), message.size());
  message_buffer[message.size()] = '\0';
  std::memcpy(stack_buffer, trace.data(), trace.size());
  stack_buffer[trace.size()] = '\0';
  return static_cast<int32_t>(m);
}

}  // extern "C"
