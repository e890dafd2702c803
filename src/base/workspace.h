// Per-call working state that is costly to build and worth keeping between calls: compiled
// matchers (an RE2 object serializes the searches of every thread that shares it, so each
// concurrent search needs its own copy), scratch buffers, result builders.
//
// A workspace serves one call at a time. A call takes one from a process-wide pool the first time it
// needs one and gives it back when it returns, so the number of workspaces follows the peak number of
// concurrent calls, not the number of threads: a host that starts a thread per request finds them
// built, and one with many idle worker threads does not hold a copy per thread. A thread first tries
// the workspace it used last, so that threads calling at the same time each claim their own without
// touching a shared lock or cache line. Nothing here lives in
// thread-local storage with a destructor, so calls made while a thread or the process exits (from a
// thread-exit hook or an exit handler) work as any other.
//
// Each kind of state owns a slot, numbered once per process with Workspace::new_slot(), and is built
// in a workspace the first time a call asks for it there.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace torvane {

class Workspace {
 public:
  // A slot number for one kind of state; never reused.
  static std::size_t new_slot();

  // The state in `slot`, made with make() the first time this workspace is asked for it. T must be
  // the same type at every call for a given slot.
  template <typename T, typename Make>
  T& get(std::size_t slot, Make&& make) {
    if (slot < items_.size() && items_[slot]) return static_cast<Holder<T>&>(*items_[slot]).value;
    auto made = std::make_unique<Holder<T>>(make);  // make() may use this workspace itself
    if (slot >= items_.size()) items_.resize(slot + 1);
    items_[slot] = std::move(made);
    return static_cast<Holder<T>&>(*items_[slot]).value;
  }

  // Drops the state of a slot from the idle workspaces and from the calling thread's own (for a
  // shared object that is destroyed; only tests destroy any).
  static void clear_slot(std::size_t slot);

  // How many workspaces the process has built (for benchmarks and tests).
  static std::size_t count();

 private:
  struct Item {
    virtual ~Item() = default;
  };
  template <typename T>
  struct Holder final : Item {
    template <typename Make>
    explicit Holder(Make& make) : value(make()) {}
    T value;
  };

  friend class WorkspaceLease;
  friend class CallScope;
  static Workspace* take();
  static void give_back(Workspace* workspace) noexcept;

  // Claims this workspace for one call; false when another call holds it.
  bool try_claim() noexcept {
    return !in_use_.load(std::memory_order_relaxed) && !in_use_.exchange(true, std::memory_order_acquire);
  }

  std::vector<std::unique_ptr<Item>> items_;
  std::atomic<bool> in_use_{false};
  Workspace* next_ = nullptr;  // the next older workspace of the pool; set before it is published
};

// The extent of one call on this thread: the first WorkspaceLease inside it takes a workspace from the
// pool, and the scope gives it back when it ends. Scopes nest; the outermost one counts.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// The workspace of the current call. Outside any CallScope a lease opens one of its own, so that
// nested leases share the workspace it takes.
class WorkspaceLease {
 public:
  WorkspaceLease();
  ~WorkspaceLease();
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;

  Workspace& operator*() const { return *workspace_; }
  Workspace* operator->() const { return workspace_; }

 private:
  CallScope scope_;
  Workspace* workspace_;
};

}  // namespace torvane
