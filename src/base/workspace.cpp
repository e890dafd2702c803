#include "base/workspace.h"

#include <atomic>
#include <mutex>

#include "base/fork_safety.h"

namespace torvane {

namespace {

std::atomic<std::size_t> next_slot{0};

// Every workspace ever built, newest first; the list only grows, and a workspace's place in it never
// changes. Workspaces are never destroyed: host threads may still be evaluating while the process
// exits. The mutex orders the additions (and is held across fork, so that a child never sees one
// half made); claiming and giving back need no lock.
constinit std::mutex POOL_MUTEX;
constinit std::atomic<Workspace*> newest{nullptr};
constinit std::size_t built = 0;

void lock_pool() noexcept { POOL_MUTEX.lock(); }
void unlock_pool() noexcept { POOL_MUTEX.unlock(); }
const ForkLockRegistration FORK_LOCK{ForkLockRank::WorkspacePool, lock_pool, unlock_pool};

// This thread's open call, and the workspace it used last: plain data, usable at any moment of the
// thread's life. The hint is only a first guess; another thread may hold that workspace meanwhile.
struct CallState {
  int depth = 0;
  Workspace* workspace = nullptr;
  Workspace* last_used = nullptr;
};
constinit thread_local CallState call;

}  // namespace

std::size_t Workspace::new_slot() { return next_slot.fetch_add(1, std::memory_order_relaxed); }

Workspace* Workspace::take() {
  if (call.last_used != nullptr && call.last_used->try_claim()) return call.last_used;
  for (Workspace* w = newest.load(std::memory_order_acquire); w != nullptr; w = w->next_)
    if (w->try_claim()) return call.last_used = w;
  auto* made = new Workspace();
  made->in_use_.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard<std::mutex> lock(POOL_MUTEX);
    made->next_ = newest.load(std::memory_order_relaxed);
    newest.store(made, std::memory_order_release);
    ++built;
  }
  return call.last_used = made;
}

void Workspace::give_back(Workspace* workspace) noexcept { workspace->in_use_.store(false, std::memory_order_release); }

void Workspace::clear_slot(std::size_t slot) {
  auto clear = [slot](Workspace& workspace) {
    if (slot < workspace.items_.size()) workspace.items_[slot].reset();
  };
  if (call.workspace != nullptr) clear(*call.workspace);
  for (Workspace* w = newest.load(std::memory_order_acquire); w != nullptr; w = w->next_)
    if (w->try_claim()) {
      clear(*w);
      give_back(w);
    }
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
