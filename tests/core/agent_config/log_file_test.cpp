/*
 * Tests the log sink: the file name and line format derived from a time point, the LogFile writer,
 * and the checks create_logger makes before opening anything. LogFile tests run in a private
 * directory made by TempDir and read the file back whole. They show that the file is created fresh
 * with mode 0600, that lines from concurrent writers stay whole, and that a line the kernel will
 * not accept is cut short or dropped. create_logger returns its failures as a Failure inside the
 * variant.
 */
#include "core/agent_config/log_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/agent_config/logger.h"

namespace torvane::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Builds a Clock time point from a calendar date and a time of day, so expected strings can be
// written in those terms.
Clock::time_point at(sys_days day, hours h, minutes m, seconds s, milliseconds ms) { return day + h + m + s + ms; }

std::string line_at(Clock::time_point now, Level level, std::string_view target, unsigned line,
                    std::string_view message) {
  fmt::memory_buffer out;
  format_log_line(out, now, level, target, line, message);
  return fmt::to_string(out);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// mkdtemp replaces the XXXXXX in place and creates a uniquely named directory. The destructor
// removes it together with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::path(testing::TempDir()) / "quillmar-log-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Names use the UTC date and the time to the second without separators, then the process id. The
// 999 ms in the first case are dropped, so it stays 235959.
TEST(LogFileName, UtcTimeAndProcessId) {
  EXPECT_EQ(log_file_name(at(2025y / January / 31, 23h, 59min, 59s, 999ms), 4242),
            "libquillmar_2025_01_31_235959_4242.log");
  EXPECT_EQ(log_file_name(at(1970y / January / 1, 0h, 0min, 0s, 0ms), 1), "libquillmar_1970_01_01_000000_1.log");
  EXPECT_EQ(log_file_name(at(2024y / February / 29, 7h, 5min, 3s, 0ms), 4194304),
            "libquillmar_2024_02_29_070503_4194304.log");
}

TEST(LogLineFormat, TimeLevelTargetLineMessage) {
  const auto now = at(2025y / January / 31, 23h, 59min, 59s, 123ms);
  EXPECT_EQ(line_at(now, Level::Debug, "torvane::evaluation::input_analysis::input", 42, "input: abc"),
            "2025-01-31 23:59:59.123 DEBUG [torvane::evaluation::input_analysis::input:42] input: abc\n");
  // An empty target is written as <unnamed>, and an empty message still leaves the space and the
  // newline.
  EXPECT_EQ(line_at(now, Level::Error, "", 0, ""), "2025-01-31 23:59:59.123 ERROR [<unnamed>:0] \n");
  // Milliseconds are cut, never rounded up into the next second.
  EXPECT_EQ(line_at(at(2024y / February / 29, 0h, 0min, 9s, 0ms) + microseconds(999999), Level::Warn, "t", 7, "m"),
            "2024-02-29 00:00:09.999 WARN [t:7] m\n");
  // The message is copied as given, so braces are not read as a format string.
  EXPECT_EQ(line_at(at(1970y / January / 1, 0h, 0min, 0s, 5ms), Level::Trace, "t", 1, "{}"),
            "1970-01-01 00:00:00.005 TRACE [t:1] {}\n");
  EXPECT_EQ(line_at(now, Level::Info, "t", 1, "x"), "2025-01-31 23:59:59.123 INFO [t:1] x\n");
}

TEST(LogFile, CreatedWithMode0600WhateverTheUmask) {
  TempDir dir;
  // With umask 0, any wider permissions given at creation would stay on the file, so the 0600 here
  // comes from the open itself.
  const mode_t saved = ::umask(0);
  {
    LogFile file((dir.path() / "a.log").string());
    file.write_line("one\n");
    file.write_line("two\n");
  }
  ::umask(saved);
  struct stat info{};
  ASSERT_EQ(::stat((dir.path() / "a.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(dir.path() / "a.log"), "one\ntwo\n");
}

TEST(LogFile, NeverReusesOrFollowsWhatIsAlreadyAtTheName) {
  TempDir dir;
  const fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir.path() / "to-file.log");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.log");
  std::ofstream(dir.path() / "existing.log") << "old";
  // A symlink to a file, a dangling symlink and a plain file each make the open fail with EEXIST.
  // The checks after the loop show that nothing was written or created at the link targets.
  for (const char* name : {"to-file.log", "dangling.log", "existing.log"}) {
    const std::string path = (dir.path() / name).string();
    try {
      LogFile file(path);
      ADD_FAILURE() << name << " was opened";
    } catch (const Failure& error) {
      EXPECT_EQ(error.message(), "cannot create log file " + path + ": File exists") << name;
    }
  }
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(dir.path() / "existing.log"), "old");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(LogFile, LinesFromManyThreadsStayWhole) {
  TempDir dir;
  constexpr int THREADS = 8, LINES = 1500;
  std::vector<std::string> expected;
  {
    LogFile file((dir.path() / "threads.log").string());
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
      writers.emplace_back([&file, t] {
        for (int i = 0; i < LINES; ++i) {
          // Some lines are far longer than a page, so a torn write would show.
          const std::string body(i % 100 == 0 ? 20000 : 40 + i % 50, static_cast<char>('a' + t));
          file.write_line(fmt::format("{} {} {}\n", t, i, body));
        }
      });
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < THREADS; ++t)
      for (int i = 0; i < LINES; ++i)
        expected.push_back(fmt::format("{} {} {}", t, i, std::string(i % 100 == 0 ? 20000 : 40 + i % 50, 'a' + t)));
  }
  std::vector<std::string> lines;
  std::istringstream content(read_file(dir.path() / "threads.log"));
  for (std::string line; std::getline(content, line);) lines.push_back(line);
  // Threads interleave their lines in any order, so both lists are sorted before they are
  // compared. A torn or mixed write would then show as a line that matches no expected one.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(lines == expected);
}

TEST(LogFile, ALineThatCannotBeWrittenIsDroppedWithoutWaiting) {
  TempDir dir;
  LogFile file((dir.path() / "limited.log").string());
  // A file size limit makes write(2) fail with EFBIG once 16 bytes are in the file.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that going past the limit makes write fail instead of ending the
  // process.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // This 11-byte line fits. The next line gets only the 5 bytes "this " that bring the file to 16,
  // and the third gets none. Once the limit is restored, "after" follows the cut line directly.
  file.write_line("0123456789\n");
  file.write_line("this line does not fit\n");
  file.write_line("nor this one\n");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  file.write_line("after\n");
  EXPECT_EQ(read_file(dir.path() / "limited.log"), "0123456789\nthis after\n");
}

TEST(CreateLogger, RefusesADirectoryThatIsMissingOrNotADirectory) {
  TempDir dir;
  std::ofstream(dir.path() / "plain") << "x";
  for (const std::string& directory :
       {(dir.path() / "missing").string(), (dir.path() / "plain").string(), std::string()}) {
    auto created = create_logger(true, Level::Info, directory);
    const auto* error = std::get_if<Failure>(&created);
    ASSERT_NE(error, nullptr) << directory;
    EXPECT_EQ(error->message(), "log path is not a directory: " + directory);
  }
  EXPECT_EQ(LEVEL_FILTER.load(), 0);
}

TEST(CreateLogger, RefusesASpecificationVariableThatNamesNoLevel) {
  TempDir dir;
  // The variable is set only around the call and cleared before any assertion can return early.
  // The directory must stay empty, so no log file is created when the specification is rejected.
  ASSERT_EQ(::setenv(SPECIFICATION_VARIABLE, "verbose", 1), 0);
  auto created = create_logger(true, Level::Info, dir.path().string());
  ::unsetenv(SPECIFICATION_VARIABLE);
  const auto* error = std::get_if<Failure>(&created);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), "QUILLMAR_LOG holds no level specification (a level name, \"off\" or empty)");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace torvane::logging
