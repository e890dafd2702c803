/*
 * Serializes every shared-table build on one process-wide mutex, which is registered for fork at
 * the Builds rank. A thread-local flag records whether this thread already holds that mutex.
 */
#include "base/once.h"

#include <mutex>

#include "base/fork_safety.h"

namespace torvane::detail {

namespace {

constinit std::mutex BUILD_MUTEX;
constinit thread_local bool holding_build_mutex = false;

void lock_builds() noexcept { BUILD_MUTEX.lock(); }
void unlock_builds() noexcept { BUILD_MUTEX.unlock(); }
const ForkLockRegistration FORK_LOCK{ForkLockRank::Builds, lock_builds, unlock_builds};

}  // namespace

void run_build(void (*build)(const void* self), const void* self) {
  // A nested build runs directly, because locking the non-recursive mutex a second time would
  // deadlock.
  if (holding_build_mutex) {
    build(self);
    return;
  }
  const std::lock_guard<std::mutex> lock(BUILD_MUTEX);
  holding_build_mutex = true;
  try {
    build(self);
  } catch (...) {
    // Cleared before rethrowing, so that after a failed build this thread's later builds still
    // take the lock.
    holding_build_mutex = false;
    throw;
  }
  holding_build_mutex = false;
}

}  // namespace torvane::detail
