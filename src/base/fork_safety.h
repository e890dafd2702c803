// Locks that fork() must never copy while they are held. The child of a fork has only the forking
// thread, so a lock that any other thread held at that moment would stay locked in the child for
// ever, and the child's first call would hang on it. Every lock the library shares between threads
// registers here when the library is loaded, with its place in the library's lock order; one
// pthread_atfork handler takes all of them in that order before the fork and releases them in both
// the parent and the child.
#pragma once

namespace torvane {

// The library's lock order: a thread that holds a lock may take only locks of a later rank.
enum class ForkLockRank : int {
  LoggingState = 0,   // the logging configuration (initialization, change_log_settings)
  Builds = 1,         // one-time builds of shared tables (base/once.h)
  WorkspacePool = 2,  // the pool of per-call workspaces (base/workspace.h)
  LogFile = 3,        // the log file's writer
};

// Registers a lock at load time. Declare one at namespace scope next to the lock:
//   const ForkLockRegistration FORK_LOCK{ForkLockRank::Builds, lock_builds, unlock_builds};
// `unlock` runs in the parent and in the child, on the thread that forked.
class ForkLockRegistration {
 public:
  ForkLockRegistration(ForkLockRank rank, void (*lock)() noexcept, void (*unlock)() noexcept) noexcept;
};

}  // namespace torvane
