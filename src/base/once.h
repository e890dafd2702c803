// Shared tables: built once per process on first use, only read afterwards, never destroyed (host
// threads may still be evaluating while the process exits, and a destroyed table would crash them).
//
// Every shared table is a constant-initialized Once, so that no compiler-generated guard is involved:
//
//   const Patterns& patterns() {
//     static constinit Once<Patterns> PATTERNS{[] { return new Patterns(); }};
//     return PATTERNS.get();
//   }
//
// All builds run under one process-wide lock (a build that needs another table builds it on the same
// thread), and the fork handler takes that lock: a fork waits for a build in progress, so a child
// never finds a table half built by a thread it does not have. A build that fails leaves the table
// unbuilt; the next caller tries again.
#pragma once

#include <atomic>
#include <type_traits>

namespace torvane {

namespace detail {
// Runs build(self) under the build lock (directly when this thread already holds it).
void run_build(void (*build)(const void* self), const void* self);
}  // namespace detail

template <typename T>
class Once {
 public:
  // `build` is a lambda without captures that returns the new table.
  template <typename Build>
  requires std::is_empty_v<Build> && std::is_default_constructible_v<Build>
  constexpr explicit Once(Build) noexcept : build_(&build_with<Build>) {}
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  const T& get() const {
    if (const T* value = value_.load(std::memory_order_acquire)) [[likely]]
      return *value;
    detail::run_build(&build_here, this);
    return *value_.load(std::memory_order_acquire);
  }

 private:
  static void build_here(const void* self) {
    const auto& once = *static_cast<const Once*>(self);
    if (once.value_.load(std::memory_order_relaxed) == nullptr)
      once.value_.store(once.build_(), std::memory_order_release);
  }

  template <typename Build>
  static const T* build_with() {
    return Build{}();
  }

  const T* (*build_)();
  mutable std::atomic<const T*> value_{nullptr};
};

}  // namespace torvane
