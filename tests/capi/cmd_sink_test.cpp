/*
 * Drives the command-injection exports of the C interface and checks their answers and failures:
 * the record positions of check_cmd_injection_query, its argument failures, and the yes/no or
 * index answers of the semantic checks. Failures are read back through take_last_error. The last
 * test shows that a successful call leaves an earlier stored message in place.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "quillmar.h"
#include "take_last_error.h"

namespace {

TEST(CheckCmdInjectionQuery, RecordsCountCharacters) {
  struct Case {
    const char* command;
    uint32_t input_index, input_len;
    bool has_result;
    CmdiSinkResult expected;
  };
  // Positions count characters, not bytes, and end_index is input_index plus input_len in each row
  // (5 + 17 = 22). In the third command the two é take four bytes, yet x is character 3 and the
  // semicolon character 4.
  const Case cases[] = {
      {"ping 127.0.0.1; whoami", 5, 17, true, {5, 22, 14, 5}},
      {"echo 'a;b'", 6, 3, true, {6, 9, 7, 5}},  // found by the Windows syntax
      {"\xC3\xA9\xC3\xA9 x; y", 3, 4, true, {3, 7, 4, 3}},
      {"ping 127.0.0.1", 5, 9, false, {}},
      {"a b", 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A non-null sentinel that is never dereferenced. It tells a record left unwritten apart from
    // one set to null, which is what a call with no finding writes.
    auto* const untouched = reinterpret_cast<CmdiSinkResult*>(uintptr_t{0x1});
    CmdiSinkResult* record = untouched;
    ASSERT_EQ(check_cmd_injection_query(c.input_index, c.input_len, c.command, &record), 0);
    if (!c.has_result) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record, untouched);
    EXPECT_EQ(record->start_index, c.expected.start_index);
    EXPECT_EQ(record->end_index, c.expected.end_index);
    EXPECT_EQ(record->boundary_overrun_index, c.expected.boundary_overrun_index);
    EXPECT_EQ(record->input_boundary_index, c.expected.input_boundary_index);
    // Each record handed back is released through the library's own free, which answers 0.
    EXPECT_EQ(free_check_query_sink_result(record), 0);
  }
}

TEST(CheckCmdInjectionQuery, ArgumentFailures) {
  struct Failing {
    const char* command;
    bool null_out;
    const char* message;
  };
  const Failing cases[] = {
      {nullptr, false, "cmd_text was null"},
      {"a\xFF"
       "b",
       false, "Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes from index 1"},
      {"a b", true, "assertion failed: !out_result.is_null()"},
  };
  for (const Failing& c : cases) {
    auto* const untouched = reinterpret_cast<CmdiSinkResult*>(uintptr_t{0x1});
    CmdiSinkResult* record = untouched;
    // Every case fails before the out-parameter is written, so the sentinel survives, also when
    // the out pointer itself is null.
    EXPECT_EQ(check_cmd_injection_query(0, 3, c.command, c.null_out ? nullptr : &record), -1);
    EXPECT_EQ(record, untouched) << "a failure leaves the out-parameter unwritten";
    EXPECT_EQ(take_last_error(), c.message);
  }
}

// The semantic checks: their answers through the C frame, and their failure values and messages.
TEST(SemanticChecks, AnswersAndFailures) {
  EXPECT_TRUE(does_command_contain_dangerous_path("cat /etc/pa''sswd"));
  EXPECT_FALSE(does_command_contain_dangerous_path("cat /etc/group"));
  EXPECT_FALSE(does_command_contain_dangerous_path(nullptr));
  EXPECT_EQ(take_last_error(), "cmd_text was null");
  // The trailing C3 lead byte sits at index 11, right after the eleven bytes of /etc/passwd, and
  // the text ends before its continuation.
  EXPECT_FALSE(does_command_contain_dangerous_path("/etc/passwd\xC3"));
  EXPECT_EQ(take_last_error(), "Failed to convert cmd_text string: incomplete utf-8 byte sequence from index 11");

  // The answer is a character index: the semicolon sits at byte 4 but at character 2.
  EXPECT_EQ(get_index_of_chained_command("\xC3\xA9\xC3\xA9; id"), 2);
  EXPECT_EQ(get_index_of_chained_command("echo 'a;b'"), -1);
  EXPECT_EQ(get_index_of_chained_command(nullptr), -1);
  EXPECT_EQ(take_last_error(), "cmd_text was null");
  EXPECT_EQ(get_index_of_chained_command("\xFF; id"), -1);
  EXPECT_EQ(take_last_error(), "Failed to convert cmd_text string: invalid utf-8 sequence of 1 bytes from index 0");

  EXPECT_TRUE(does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", 1));
  EXPECT_FALSE(does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", 0));
  EXPECT_FALSE(does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", 2));  // only the lowest bit counts
  EXPECT_TRUE(does_file_path_bypass_security("x::$DATA", 0));
  EXPECT_FALSE(does_file_path_bypass_security(nullptr, 1));
  EXPECT_EQ(take_last_error(), "path_text was null");
  EXPECT_FALSE(does_file_path_bypass_security("\xED\xA0\x80", 1));  // an encoded surrogate
  EXPECT_EQ(take_last_error(), "Failed to convert path_text string: invalid utf-8 sequence of 1 bytes from index 0");

  EXPECT_FALSE(is_method_tampering("get"));
  EXPECT_TRUE(is_method_tampering("GETS"));
  EXPECT_FALSE(is_method_tampering(nullptr));
  EXPECT_EQ(take_last_error(), "input was null");
  EXPECT_FALSE(is_method_tampering("G\x80T"));
  EXPECT_EQ(take_last_error(), "Failed to convert method string: invalid utf-8 sequence of 1 bytes from index 1");
}

TEST(SemanticChecks, SuccessLeavesAStoredFailureAlone) {
  ASSERT_FALSE(is_method_tampering(nullptr));
  // Two successful calls between the failure and its retrieval must neither clear nor replace the
  // stored message.
  EXPECT_TRUE(is_method_tampering("FOO"));
  EXPECT_EQ(get_index_of_chained_command("a;b"), 1);
  EXPECT_EQ(take_last_error(), "input was null");
}

}  // namespace
