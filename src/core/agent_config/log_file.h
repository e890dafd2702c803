// The log file: its name, its line format, and the writer that appends whole lines to it.
#pragma once

#include <chrono>
#include <fmt/format.h>
#include <mutex>
#include <string>
#include <string_view>

#include "core/agent_config/logging.h"

namespace torvane::logging {

using Clock = std::chrono::system_clock;

// "libquillmar_2025_01_31_235959_4242.log": the UTC time and the process id, so that every process
// starts a file of its own.
std::string log_file_name(Clock::time_point now, long process_id);

// Appends one line with its newline: "2025-01-31 23:59:59.123 DEBUG [target:42] message", the time in
// UTC to the millisecond; "<unnamed>" stands for an empty target.
void format_log_line(fmt::memory_buffer& out, Clock::time_point now, Level level, std::string_view target,
                     unsigned line, std::string_view message);

// A log file created by this process alone: O_CREAT|O_EXCL (an existing file or symlink at the name is
// an error, never reused or followed), O_NOFOLLOW, O_CLOEXEC, mode 0600. Lines from any number of
// threads are written whole, each with one write(2) under a mutex and no buffer of ours, so nothing
// waits for a flush and nothing is lost when the host exits without unloading the library.
class LogFile {
 public:
  // Creates the file; a failure names the path and the system's reason.
  explicit LogFile(const std::string& path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes the bytes as one line; a line that cannot be written is dropped.
  void write_line(std::string_view bytes) noexcept;

  // A fork copies a held mutex into the child locked forever; these keep it free across fork().
  void lock_for_fork() noexcept { mutex_.lock(); }
  void unlock_after_fork() noexcept { mutex_.unlock(); }

 private:
  int fd_;
  std::mutex mutex_;
};

}  // namespace torvane::logging
