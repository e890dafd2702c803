// The failure guard around every export's work: no exception crosses the C boundary. A failure is
// recorded as the thread's last error (message and the stack trace captured where it was raised),
// logged, and turned into the export's failure value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/workspace.h"
#include "text/utf8.h"

namespace quillmar_c {

// Records a caught failure on this thread and writes the guard's log lines; `export_name` empty
// means an export (init and friends) that logs no "Unexpected error" line.
void record_failure(const torvane::Failure& failure, std::string_view export_name, std::string_view export_target) noexcept;
void record_unknown_failure(std::string_view what, std::string_view export_name, std::string_view export_target) noexcept;

template <typename Result, typename Work>
Result guarded(std::string_view export_name, std::string_view export_target, Result failure_value, Work&& work) noexcept {
  try {
    const torvane::CallScope call;  // the call's workspace goes back to the pool when it returns
    return work();
  } catch (const torvane::Failure& failure) {
    record_failure(failure, export_name, export_target);
  } catch (const std::exception& error) {
    record_unknown_failure(error.what(), export_name, export_target);
  } catch (...) {
    record_unknown_failure("unknown error", export_name, export_target);
  }
  return failure_value;
}

// Checks of the C frame, raised as internal failures.
inline void require(bool condition, const char* message) {
  if (!condition) throw torvane::Failure(message);
}

// A C bool: one byte of which only the lowest bit counts.
inline bool c_bool(std::uint8_t value) { return (value & 1u) != 0; }

// A C string as text: null and invalid UTF-8 are failures with the given messages.
std::string_view c_text(const char* text, const char* null_message, const char* conversion_message);

}  // namespace quillmar_c
