#include "base/workspace.h"

#include <atomic>
#include <mutex>

#include "base/fork_safety.h"

namespace torvane {

namespace {

std::atomic<std::size_t> next_slot{0};

// The idle workspaces, last given back first (its state is the warmest). Workspaces are never
// destroyed: host threads may still be evaluating while the process exits.
constinit std::mutex POOL_MUTEX;
constinit Workspace* idle = nullptr;
constinit std::size_t built = 0;

void lock_pool() noexcept { POOL_MUTEX.lock(); }
void unlock_pool() noexcept { POOL_MUTEX.unlock(); }
const ForkLockRegistration FORK_LOCK{ForkLockRank::WorkspacePool, lock_pool, unlock_pool};

// This thread's open call: plain data, usable at any moment of the thread's life.
struct CallState {
  int depth = 0;
  Workspace* workspace = nullptr;
};
constinit thread_local CallState call;

}  // namespace

std::size_t Workspace::new_slot() { return next_slot.fetch_add(1, std::memory_order_relaxed); }

Workspace* Workspace::take() {
  {
    const std::lock_guard<std::mutex> lock(POOL_MUTEX);
    if (Workspace* workspace = idle) {
      idle = workspace->next_idle_;
      workspace->next_idle_ = nullptr;
      return workspace;
    }
    ++built;
  }
  return new Workspace();
}

void Workspace::give_back(Workspace* workspace) noexcept {
  const std::lock_guard<std::mutex> lock(POOL_MUTEX);
  workspace->next_idle_ = idle;
  idle = workspace;
}

void Workspace::clear_slot(std::size_t slot) {
  auto clear = [slot](Workspace& workspace) {
    if (slot < workspace.items_.size()) workspace.items_[slot].reset();
  };
  if (call.workspace != nullptr) clear(*call.workspace);
  const std::lock_guard<std::mutex> lock(POOL_MUTEX);
  for (Workspace* workspace = idle; workspace != nullptr; workspace = workspace->next_idle_) clear(*workspace);
}

std::size_t Workspace::count() {
  const std::lock_guard<std::mutex> lock(POOL_MUTEX);
  return built;
}

CallScope::CallScope() noexcept { ++call.depth; }

CallScope::~CallScope() {
  if (--call.depth == 0 && call.workspace != nullptr) Workspace::give_back(std::exchange(call.workspace, nullptr));
}

WorkspaceLease::WorkspaceLease() {
  if (call.workspace == nullptr) call.workspace = Workspace::take();
  workspace_ = call.workspace;
}

WorkspaceLease::~WorkspaceLease() = default;  // the scope gives the workspace back

}  // namespace torvane
