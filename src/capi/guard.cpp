#include "capi/guard.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "core/agent_config/logging.h"
#include "quillmar.h"

namespace quillmar_c {

namespace {

static constexpr std::string_view LOG_TARGET = "quillmar_c::panic_error";

// The last failure of a thread, until read or replaced. The stack trace stays in its raw frames
// until it is read or logged: failing calls cost an attacker nothing to send, so recording one must
// stay cheap.
struct LastError {
  std::string message;
  torvane::StackTrace trace;
  std::optional<std::string> rendered_trace;

  const std::string& trace_text() {
    if (!rendered_trace) rendered_trace = trace.render();
    return *rendered_trace;
  }
};

// Held behind a pthread key rather than a C++ thread_local: a host may call an export from a
// thread-exit hook or an exit handler, after the thread's C++ thread-locals were destroyed. The key's
// destructor frees the record when the thread ends; glibc runs the key destructors again when one of
// them leaves a new value behind, so a failure recorded from another key's destructor is freed too.
// The key is created when the library is loaded and never deleted.
class LastErrorSlot {
 public:
  LastErrorSlot() noexcept { usable_ = ::pthread_key_create(&key_, destroy) == 0; }

  LastError* get() const noexcept { return usable_ ? static_cast<LastError*>(::pthread_getspecific(key_)) : nullptr; }

  // The thread's record, created on first use; nothing when it cannot be stored.
  LastError* get_or_create() const noexcept {
    if (!usable_) return nullptr;
    if (LastError* record = get()) return record;
    auto* record = new (std::nothrow) LastError();
    if (record != nullptr && ::pthread_setspecific(key_, record) != 0) {
      delete record;
      return nullptr;
    }
    return record;
  }

  // Removes and returns the thread's record.
  std::unique_ptr<LastError> take() const noexcept {
    LastError* record = get();
    if (record != nullptr) ::pthread_setspecific(key_, nullptr);
    return std::unique_ptr<LastError>(record);
  }

 private:
  static void destroy(void* record) noexcept { delete static_cast<LastError*>(record); }

  pthread_key_t key_{};
  bool usable_ = false;
};

const LastErrorSlot LAST_ERROR;

void store(std::string_view message, const torvane::StackTrace& trace, std::string_view export_name,
           std::string_view export_target) noexcept {
  try {
    LastError* record = LAST_ERROR.get_or_create();
    if (record == nullptr) return;
    record->message.assign(message);
    record->trace = trace;
    record->rendered_trace.reset();
    LOG_ERROR("Setting LAST_TRACE: {}", record->trace_text());
    LOG_ERROR("Panic during execution: {}", record->message);
    LOG_ERROR("Setting LAST_ERROR: {}", record->message);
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
  store(failure.message(), failure.trace(), export_name, export_target);
}

void record_unknown_failure(std::string_view what, std::string_view export_name, std::string_view export_target) noexcept {
  store(what, torvane::StackTrace::capture(), export_name, export_target);
}

std::string_view c_text(const char* text, const char* null_message, const char* conversion_message) {
  require(text != nullptr, null_message);
  const std::string_view view(text);
  if (const auto error = torvane::text::validate_utf8(view)) throw torvane::Failure(conversion_message, error->describe());
  return view;
}

}  // namespace quillmar_c

using quillmar_c::LAST_ERROR;
using quillmar_c::LastError;
using quillmar_c::LOG_TARGET;

extern "C" {

int32_t last_error_message_length(void) {
  const LastError* record = LAST_ERROR.get();
  return record ? static_cast<int32_t>(record->message.size() + 1) : 0;
}

int32_t last_error_stack_length(void) {
  LastError* record = LAST_ERROR.get();
  if (record == nullptr) return 0;
  try {
    return static_cast<int32_t>(record->trace_text().size() + 1);
  } catch (...) {
    return 1;  // out of memory rendering the trace: it reads as empty
  }
}

int32_t last_error_message(char* message_buffer, int32_t message_buffer_length, char* stack_buffer,
                           int32_t stack_buffer_length) {
  if (message_buffer == nullptr || stack_buffer == nullptr) {
    LOG_ERROR("Null pointer passed into last_error_message() as the buffer");
    return -1;
  }
  const std::unique_ptr<LastError> record = LAST_ERROR.take();
  if (!record) return 0;
  if (message_buffer == stack_buffer) {
    LOG_WARN("Duplicate buffer passed. Stack and message buffer must be two, separate allocations");
    return -1;
  }
  std::string_view trace;
  try {
    trace = record->trace_text();
  } catch (...) {
  }
  const auto m = static_cast<int64_t>(record->message.size()), s = static_cast<int64_t>(trace.size());
  if (message_buffer_length <= m || stack_buffer_length <= s) {
    LOG_WARN("A buffer provided for writing the last error information was too small.");
    LOG_WARN("Buffer requires at least {} bytes for message but got {}, and {} bytes for the stack but got {}.", m + 1,
             message_buffer_length, s + 1, stack_buffer_length);
    return -1;
  }
  std::memcpy(message_buffer, record->message.data(), record->message.size());
  message_buffer[record->message.size()] = '\0';
  std::memcpy(stack_buffer, trace.data(), trace.size());
  stack_buffer[trace.size()] = '\0';
  return static_cast<int32_t>(m);
}

}  // extern "C"
