// Reads (and so consumes) the calling thread's stored failure message, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmar.h"

inline std::string take_last_error() {
  const int32_t m = last_error_message_length(), s = last_error_stack_length();
  if (m == 0) return "";
  std::vector<char> message(static_cast<size_t>(m)), stack(static_cast<size_t>(s));
  EXPECT_EQ(last_error_message(message.data(), m, stack.data(), s), m - 1);
  return message.data();
}
