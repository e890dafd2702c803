/*
 * Exercises PoisoningMutex<T>, whose lock() returns a guard that tests false once the mutex is
 * poisoned and is dereferenced twice to reach the protected value. The tests establish four
 * behaviours. A holder that returns normally leaves the lock usable. An exception escaping a
 * guard's scope poisons it for good. Locking during unrelated stack unwinding is no failure.
 * Concurrent holders are serialized.
 */
#include "core/agent_config/poisoning_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace torvane {
namespace {

TEST(PoisoningMutex, AnErrorReturnedAsAValueKeepsTheLockUsable) {
  PoisoningMutex<int> mutex;
  const auto attempt = [&]() -> bool {
    auto guard = mutex.lock();
    if (!guard) return false;
    **guard += 1;
    return **guard < 2;  // "fails" the second time, by value
  };
  EXPECT_TRUE(attempt());
  EXPECT_FALSE(attempt());
  auto guard = mutex.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 2);
}

TEST(PoisoningMutex, AnExceptionLeavingTheHolderPoisonsIt) {
  PoisoningMutex<int> mutex;
  EXPECT_THROW(
      {
        auto guard = mutex.lock();
        **guard = 1;
        throw std::runtime_error("failed half-way");
      },
      std::runtime_error);
  EXPECT_FALSE(mutex.lock());
  EXPECT_FALSE(mutex.lock());  // for good
}

TEST(PoisoningMutex, TakingTheLockWhileAnotherExceptionIsInFlightIsNoFailure) {
  PoisoningMutex<int> mutex;
  struct LocksWhileUnwinding {
    PoisoningMutex<int>& mutex;
    ~LocksWhileUnwinding() {
      // This guard is created and destroyed while another exception unwinds, so poisoning must
      // depend on an exception leaving the guard's own scope, not on any exception being in
      // flight.
      auto guard = mutex.lock();
      **guard = 7;
    }
  };
  try {
    LocksWhileUnwinding cleanup{mutex};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  auto guard = mutex.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 7);
}

TEST(PoisoningMutex, HoldersAreSerialized) {
  PoisoningMutex<long> mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) **mutex.lock() += 1;
    });
  for (auto& thread : threads) thread.join();
  // Four threads of 20000 increments give 80000; a lost update between holders would leave the
  // count lower.
  EXPECT_EQ(**mutex.lock(), 80000);
}

}  // namespace
}  // namespace torvane
