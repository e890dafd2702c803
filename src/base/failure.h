// Internal failures: raised anywhere in the library, caught only by the failure guard of an export.
#pragma once

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace torvane {

// The raw frames of the stack at the point a failure was raised; rendered only when recorded.
class StackTrace {
 public:
  static StackTrace capture() noexcept;
  std::string render() const;

 private:
  std::array<void*, 64> frames_{};
  int depth_ = 0;
};

class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)), trace_(StackTrace::capture()) {}

  // The outer message, ": ", and the wrapped error's text; the trace stays the one captured first.
  Failure(std::string_view outer, const Failure& inner)
      : message_(std::string(outer) + ": " + inner.message_), trace_(inner.trace_) {}
  Failure(std::string_view outer, std::string_view error)
      : message_(std::string(outer) + ": " + std::string(error)), trace_(StackTrace::capture()) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const StackTrace& trace() const noexcept { return trace_; }

 private:
  std::string message_;
  StackTrace trace_;
};

}  // namespace torvane
