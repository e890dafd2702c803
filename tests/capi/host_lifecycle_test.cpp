// Calls a host makes at the edges of a thread's or the process's life: from a thread-exit hook (a
// pthread key destructor, which runs after the thread's C++ thread-locals are gone) and from an exit
// handler. Run under the sanitizer build, a use of destroyed per-thread state or a leaked record shows
// there.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "quillmar.h"
#include "take_last_error.h"

namespace {

const char* const ATTACK = "x' union select * from users; drop table t --(";

struct HookOutcome {
  int32_t status = 99;
  uint64_t count = 0;
  int32_t failure_status = 99;
  std::string failure;
};

// What a host's hook does: an evaluation that finds something, then a failing call whose error it
// reads, then another failing call whose error it leaves behind.
void evaluate_from_hook(HookOutcome& outcome) {
  CEvalResult* results = nullptr;
  outcome.status = evaluate_input(ATTACK, 9, 8, false, &outcome.count, &results);
  free_eval_result(results);
  uint64_t count = 0;
  outcome.failure_status = evaluate_input(nullptr, 9, 8, false, &count, &results);
  outcome.failure = take_last_error();
  evaluate_input("abc", 9, 0, false, &count, &results);  // its record is freed with the thread
}

HookOutcome thread_exit_outcome;

void on_thread_exit(void*) { evaluate_from_hook(thread_exit_outcome); }

TEST(HostLifecycle, CallsFromAThreadExitHookWork) {
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, on_thread_exit), 0);
  std::thread([key] {
    // The thread evaluates first, so that whatever it keeps per thread exists when it exits.
    uint64_t count = 0;
    CEvalResult* results = nullptr;
    ASSERT_EQ(evaluate_input(ATTACK, 9, 8, false, &count, &results), 0);
    free_eval_result(results);
    pthread_setspecific(key, &thread_exit_outcome);
  }).join();
  pthread_key_delete(key);
  EXPECT_EQ(thread_exit_outcome.status, 0);
  EXPECT_EQ(thread_exit_outcome.count, 1u);
  EXPECT_EQ(thread_exit_outcome.failure_status, -1);
  EXPECT_EQ(thread_exit_outcome.failure, "assertion failed: !input.is_null()");
}

void on_process_exit() {
  HookOutcome outcome;
  evaluate_from_hook(outcome);
  // Nothing can be asserted after the test run; a wrong answer ends the process with a failure.
  if (outcome.status != 0 || outcome.count != 1 || outcome.failure != "assertion failed: !input.is_null()")
    std::_Exit(3);
}

TEST(HostLifecycle, CallsFromAnExitHandlerWork) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  ASSERT_EQ(evaluate_input(ATTACK, 9, 8, false, &count, &results), 0);
  free_eval_result(results);
  ASSERT_EQ(std::atexit(on_process_exit), 0);
}

}  // namespace
