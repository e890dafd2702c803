/*
 * Checks the failure record the C API keeps for each thread. A failing call stores a message and a
 * stack trace. The two length functions report their sizes, counting the terminating NUL, and
 * change nothing. last_error_message copies both out and clears the record. Each test runs its
 * body on a fresh std::thread, so failures stored on the main thread by other tests stay out of
 * sight.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quillmar.h"

namespace {

// This text is 34 characters long. The length functions report 35 for it because they count the
// NUL, and a successful retrieval returns 34.
const std::string NULL_INPUT = "assertion failed: !input.is_null()";

void fail_with_null_input() {
  uint64_t count;
  CEvalResult* results;
  ASSERT_EQ(evaluate_input(nullptr, 9, 8, false, &count, &results), -1);
}

void fail_with_bad_rule_set() {
  uint64_t count;
  CEvalResult* results;
  ASSERT_EQ(evaluate_input("abc", 9, 0, false, &count, &results), -1);
}

struct Retrieved {
  int32_t status;
  std::string message;
  std::string stack;
};

// The buffers are prefilled with 0x7f and are never smaller than one byte, so a zero or negative
// size still passes a valid pointer. They are read as C strings only when the status is positive.
Retrieved retrieve(int32_t message_size, int32_t stack_size) {
  std::vector<char> message(static_cast<size_t>(std::max(message_size, 1)), '\x7f');
  std::vector<char> stack(static_cast<size_t>(std::max(stack_size, 1)), '\x7f');
  const int32_t status = last_error_message(message.data(), message_size, stack.data(), stack_size);
  Retrieved r{status, {}, {}};
  if (status > 0) {
    r.message.assign(message.data());
    r.stack.assign(stack.data());
  }
  return r;
}

TEST(LastError, NothingStoredOnAFreshThread) {
  std::thread([] {
    EXPECT_EQ(last_error_message_length(), 0);
    EXPECT_EQ(last_error_stack_length(), 0);
    EXPECT_EQ(retrieve(16, 16).status, 0);
  }).join();
}

TEST(LastError, RetrievalConsumesTheFailure) {
  std::thread([] {
    fail_with_null_input();
    ASSERT_EQ(last_error_message_length(), 35);
    const int32_t stack_length = last_error_stack_length();
    ASSERT_GT(stack_length, 1);
    EXPECT_EQ(last_error_message_length(), 35) << "the length functions only look";
    const Retrieved r = retrieve(35, stack_length);
    EXPECT_EQ(r.status, 34);
    EXPECT_EQ(r.message, NULL_INPUT);
    EXPECT_EQ(static_cast<int32_t>(r.stack.size()), stack_length - 1);
    // Frames of the library name its file (versioned or not) and an offset into it.
    EXPECT_NE(r.stack.find("libquillmar.so"), std::string::npos) << r.stack;
    EXPECT_NE(r.stack.find("+0x"), std::string::npos) << r.stack;
    EXPECT_EQ(retrieve(35, stack_length).status, 0);
    EXPECT_EQ(last_error_message_length(), 0);
    EXPECT_EQ(last_error_stack_length(), 0);
  }).join();
}

// Both buffers must be at least their reported length. A 34-byte message buffer or a stack_length
// - 1 stack buffer gives -1, and so do zero and negative sizes. Each such refusal clears the
// record, so every case causes its failure again first.
TEST(LastError, BufferSizeRules) {
  std::thread([] {
    fail_with_null_input();
    const int32_t s = last_error_stack_length();
    EXPECT_EQ(retrieve(34, s).status, -1) << "m bytes leave no room for the NUL";
    EXPECT_EQ(last_error_message_length(), 0) << "a failed retrieval still consumes the failure";

    fail_with_null_input();
    EXPECT_EQ(retrieve(35, last_error_stack_length() - 1).status, -1);

    fail_with_null_input();
    EXPECT_EQ(retrieve(0, last_error_stack_length()).status, -1);
    fail_with_null_input();
    EXPECT_EQ(retrieve(-5, last_error_stack_length()).status, -1);

    fail_with_null_input();
    EXPECT_EQ(retrieve(35, last_error_stack_length()).status, 34);
  }).join();
}

// Null buffers are refused before the record is touched, while one buffer passed twice is refused
// only after the record is cleared.
TEST(LastError, NullAndDuplicateBuffers) {
  std::thread([] {
    fail_with_null_input();
    char buffer[4096];
    EXPECT_EQ(last_error_message(nullptr, 100, buffer, 100), -1);
    EXPECT_EQ(last_error_message(buffer, 100, nullptr, 100), -1);
    EXPECT_EQ(last_error_message_length(), 35) << "null buffers leave the failure stored";
    EXPECT_EQ(last_error_message(buffer, 4096, buffer, 4096), -1);
    EXPECT_EQ(last_error_message_length(), 0) << "the duplicate buffer call consumed it";
  }).join();
}

TEST(LastError, AFailureIsInvisibleOnOtherThreads) {
  std::thread([] {
    fail_with_null_input();
    std::thread([] {
      EXPECT_EQ(last_error_message_length(), 0);
      EXPECT_EQ(retrieve(100, 100).status, 0);
    }).join();
    EXPECT_EQ(last_error_message_length(), 35);
  }).join();
}

// The null-input failure is replaced by the rule-set failure, and the successful call that follows
// leaves that second record in place.
TEST(LastError, ALaterFailureReplacesTheEarlierAndSuccessKeepsIt) {
  std::thread([] {
    fail_with_null_input();
    fail_with_bad_rule_set();
    uint64_t count;
    CEvalResult* results;
    ASSERT_EQ(evaluate_input("fine", 9, 8, false, &count, &results), 0);
    const Retrieved r = retrieve(last_error_message_length(), last_error_stack_length());
    EXPECT_EQ(r.message, "Failed evaluate_input: Failed to convert rule_set");
  }).join();
}

// Eight threads alternate between the two failures 200 times each. Every thread must read back
// exactly the message it just caused, which shows the record is not shared between threads.
TEST(LastError, ManyThreadsFailConcurrently) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        if ((t + i) % 2) fail_with_null_input(); else fail_with_bad_rule_set();
        const Retrieved r = retrieve(last_error_message_length(), last_error_stack_length());
        EXPECT_EQ(r.message, (t + i) % 2 ? NULL_INPUT : "Failed evaluate_input: Failed to convert rule_set");
      }
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace
