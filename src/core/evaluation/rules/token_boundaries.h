// Token boundaries, as the statement and command tokenizers give them (the ascending character
// indices at which tokens begin), and what the sink checks make of them: the first boundary that a
// tracked input reaches across.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace torvane {

// Handed each boundary in ascending order; returning false stops the tokenizer, which then reads no
// further. It refers to the callable it was made from, which must outlive the tokenizer's run.
class BoundaryVisitor {
 public:
  // Implicit, so that a lambda can be passed where a visitor is expected.
  template <typename F>
  requires(std::is_invocable_r_v<bool, F&, std::size_t> && !std::is_same_v<std::remove_cvref_t<F>, BoundaryVisitor>)
      BoundaryVisitor(F&& f)
      : context_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* context, std::size_t boundary) {
          return static_cast<bool>((*static_cast<std::remove_reference_t<F>*>(context))(boundary));
        }) {}

  bool operator()(std::size_t boundary) const { return call_(context_, boundary); }

 private:
  void* context_;
  bool (*call_)(void* context, std::size_t boundary);
};

// Character indices of the statement or command (the units of the tokenizers' boundaries).
struct SinkResult {
  std::uint64_t start_index = 0;             // the input's first character
  std::uint64_t end_index = 0;               // just after the input
  std::uint64_t boundary_overrun_index = 0;  // the first token boundary strictly inside the input
  std::uint64_t input_boundary_index = 0;    // the boundary before it (0 when it is the first one)

  bool operator==(const SinkResult&) const = default;
};

// Fed a tokenizer's boundaries in ascending order: the first one strictly inside the input
// [start, end), with the boundary before it. A boundary at or past the end stops the walk, since no
// later one can lie inside the input.
class OverrunWalk {
 public:
  OverrunWalk(std::uint64_t start, std::uint64_t end) : start_(start), end_(end) {}

  // Whether the tokenizer should go on.
  bool visit(std::uint64_t boundary) {
    if (boundary >= end_) return false;
    if (boundary > start_) {
      result_ = SinkResult{start_, end_, boundary, previous_};
      return false;
    }
    previous_ = boundary;
    return true;
  }

  const std::optional<SinkResult>& result() const { return result_; }

 private:
  std::uint64_t start_;
  std::uint64_t end_;
  std::uint64_t previous_ = 0;
  std::optional<SinkResult> result_;
};

// "None" or "Some(<record_name> { start_index: 25, end_index: 33, ... })", as the log lines show it.
std::string debug_form(const std::optional<SinkResult>& result, std::string_view record_name);

}  // namespace torvane
