#include "base/workspace.h"

#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace torvane {
namespace {

// Calls that overlap each hold a workspace of their own; the pool builds one only when every
// workspace it has is held, so its size follows the peak number of overlapping calls, whatever the
// number of threads.
TEST(WorkspacePool, OverlappingCallsHoldDistinctWorkspacesAndThePoolFollowsPeakConcurrency) {
  constexpr int CALLERS = 8;
  const std::size_t before = Workspace::count();
  for (int round = 0; round < 3; ++round) {
    std::barrier all_holding(CALLERS);
    std::mutex mutex;
    std::set<Workspace*> held;
    std::vector<std::thread> callers;
    for (int i = 0; i < CALLERS; ++i)
      callers.emplace_back([&] {
        const WorkspaceLease lease;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          held.insert(&*lease);
        }
        all_holding.arrive_and_wait();
      });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(held.size(), static_cast<std::size_t>(CALLERS)) << "round " << round;
  }
  EXPECT_LE(Workspace::count() - before, static_cast<std::size_t>(CALLERS));

  // A thread per call, one call at a time: every new thread finds a workspace built.
  const std::size_t built = Workspace::count();
  for (int i = 0; i < 50; ++i) std::thread([] { const WorkspaceLease lease; }).join();
  EXPECT_EQ(Workspace::count(), built);
}

// Nested leases of one call share its workspace, and the call gives it back when its scope ends.
TEST(WorkspacePool, ACallsNestedLeasesShareItsWorkspace) {
  Workspace* outer = nullptr;
  {
    const CallScope call;
    const WorkspaceLease first;
    const WorkspaceLease second;
    EXPECT_EQ(&*first, &*second);
    outer = &*first;
  }
  {
    const WorkspaceLease again;  // given back: the thread's next call takes it again
    EXPECT_EQ(&*again, outer);
  }
  const std::size_t built = Workspace::count();
  std::thread([] { const WorkspaceLease lease; }).join();  // and another thread's call builds nothing
  EXPECT_EQ(Workspace::count(), built);
}

}  // namespace
}  // namespace torvane
