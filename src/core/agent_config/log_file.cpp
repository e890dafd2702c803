/*
 * Turns a system-clock time into UTC calendar fields once, and uses them both for the log file's
 * name and for each line's timestamp. LogFile owns a descriptor opened at construction, and the
 * constructor throws a Failure rather than leave an unusable object, so write_line and the
 * destructor can assume fd_ is open. write_line serializes callers on the mutex and hands each
 * line to write(2) in as few calls as the kernel allows, giving up after WRITE_ATTEMPTS.
 */
#include "core/agent_config/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>

#include "base/failure.h"

namespace torvane::logging {

namespace {

// Calendar fields of a UTC time point, computed without the C library's time zone machinery.
struct UtcTime {
  int year;
  unsigned month, day, hour, minute, second, millisecond;
};

// Flooring to whole days keeps times before the epoch on the right date: -1 ms floors to day -1,
// leaving 86399999 ms, so 1969-12-31 23:59:59.999.
UtcTime utc_time(Clock::time_point now) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<milliseconds>(now.time_since_epoch());
  const auto day_start = floor<days>(since_epoch);
  const year_month_day date{sys_days{day_start}};
  const hh_mm_ss<milliseconds> time{since_epoch - day_start};
  return UtcTime{static_cast<int>(date.year()),
                 static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()),
                 static_cast<unsigned>(time.hours().count()),
                 static_cast<unsigned>(time.minutes().count()),
                 static_cast<unsigned>(time.seconds().count()),
                 static_cast<unsigned>(time.subseconds().count())};
}

constexpr std::string_view LOG_FILE_BASE_NAME = "libquillmar";
constexpr std::string_view LOG_FILE_EXTENSION = "log";

// Each line is one write(2); a partial write or an interrupted call is resumed a few times at most,
// then the rest of the line is dropped.
constexpr int WRITE_ATTEMPTS = 4;

}  // namespace

std::string log_file_name(Clock::time_point now, long process_id) {
  const UtcTime t = utc_time(now);
  // Zero-padded time fields come before the process id, so names from different seconds sort by
  // their UTC time.
  const std::string discriminant =
      fmt::format("{:04}_{:02}_{:02}_{:02}{:02}{:02}_{}", t.year, t.month, t.day, t.hour, t.minute, t.second, process_id);
  return fmt::format("{}_{}.{}", LOG_FILE_BASE_NAME, discriminant, LOG_FILE_EXTENSION);
}

void format_log_line(fmt::memory_buffer& out, Clock::time_point now, Level level, std::string_view target,
                     unsigned line, std::string_view message) {
  const UtcTime t = utc_time(now);
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {} [{}:{}] {}\n", t.year, t.month,
                 t.day, t.hour, t.minute, t.second, t.millisecond, level_name(level),
                 target.empty() ? std::string_view("<unnamed>") : target, line, message);
}

LogFile::LogFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (fd_ < 0) {
    // Copied first, because formatting the message may overwrite errno.
    const int error = errno;
    throw Failure(fmt::format("cannot create log file {}: {}", path, std::system_category().message(error)));
  }
}

LogFile::~LogFile() { ::close(fd_); }

void LogFile::write_line(std::string_view bytes) noexcept {
  try {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A 100-byte line written as 60 then 40 bytes takes two attempts; after four partial writes,
    // whatever is left is dropped.
    for (int attempt = 0; attempt < WRITE_ATTEMPTS && !bytes.empty(); ++attempt) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written > 0)
        bytes.remove_prefix(static_cast<std::size_t>(written));
      else if (written == 0 || errno != EINTR)
        return;
    }
  } catch (...) {
    // The mutex could not be taken: the line is dropped.
  }
}

}  // namespace torvane::logging
