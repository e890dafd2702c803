#include "base/fork_safety.h"

#include <pthread.h>

#include <array>
#include <cstdlib>

namespace torvane {

namespace {

struct ForkLock {
  ForkLockRank rank;
  void (*lock)() noexcept;
  void (*unlock)() noexcept;
};

// Filled while the library is loaded (one thread, before any call), read only afterwards.
constexpr std::size_t MAX_FORK_LOCKS = 8;
constinit std::array<ForkLock, MAX_FORK_LOCKS> FORK_LOCKS{};
constinit std::size_t FORK_LOCK_COUNT = 0;

void lock_all() noexcept {
  for (std::size_t i = 0; i < FORK_LOCK_COUNT; ++i) FORK_LOCKS[i].lock();
}

void unlock_all() noexcept {
  for (std::size_t i = FORK_LOCK_COUNT; i-- > 0;) FORK_LOCKS[i].unlock();
}

}  // namespace

ForkLockRegistration::ForkLockRegistration(ForkLockRank rank, void (*lock)() noexcept,
                                           void (*unlock)() noexcept) noexcept {
  if (FORK_LOCK_COUNT == MAX_FORK_LOCKS) std::abort();  // a build-time mistake: raise MAX_FORK_LOCKS
  if (FORK_LOCK_COUNT == 0) ::pthread_atfork(lock_all, unlock_all, unlock_all);
  // Kept sorted by rank, so that the handler takes the locks in the library's lock order.
  std::size_t at = FORK_LOCK_COUNT++;
  for (; at > 0 && static_cast<int>(FORK_LOCKS[at - 1].rank) > static_cast<int>(rank); --at)
    FORK_LOCKS[at] = FORK_LOCKS[at - 1];
  FORK_LOCKS[at] = ForkLock{rank, lock, unlock};
}

}  // namespace torvane
