// A mutex around a value that remembers a holder that failed. An error the holder reports as a value
// leaves the lock usable; an exception that leaves the critical section (out of memory, a bug) may
// have left the value half-changed, so from then on every lock() is refused.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace torvane {

template <typename T>
class PoisoningMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisoningMutex;
    Guard(PoisoningMutex& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

    PoisoningMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  constexpr PoisoningMutex() = default;

  // A fork must not copy the lock while another thread holds it (base/fork_safety.h).
  void lock_for_fork() noexcept { mutex_.lock(); }
  void unlock_after_fork() noexcept { mutex_.unlock(); }

  // Waits for the lock; nothing when an earlier holder failed while holding it.
  std::optional<Guard> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return std::nullopt;
    return Guard(*this, std::move(lock));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};
};

}  // namespace torvane
