// The shared library exports exactly the C functions of quillmar.h: no C++ symbol leaks to the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(Exports, DynamicSymbolTableHoldsOnlyTheCInterface) {
  const std::string command = std::string("nm -D --defined-only ") + QUILLMAR_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[4000];
    if (std::sscanf(line, "%63s %7s %3999s", address, type, name) == 3 && std::string(type) != "A") exported.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  const std::set<std::string> expected = {
      "_allocate", "_deallocate", "get_cevalresult_size", "free_eval_result", "free_batch_result",
      "free_check_query_sink_result", "last_error_message_length", "last_error_stack_length", "last_error_message",
      "init", "init_with_options", "change_log_settings", "evaluate_input", "evaluate_header_input", "evaluate_json",
      "evaluate_urlencoded", "evaluate_input_batch", "evaluate_grouped_batch", "check_sql_injection_query",
      "check_cmd_injection_query", "does_command_contain_dangerous_path", "get_index_of_chained_command",
      "does_file_path_bypass_security", "is_method_tampering"};
  for (const std::string& name : exported) EXPECT_TRUE(expected.count(name)) << "unexpected export " << name;
  // Every export the library defines today is one of the 24; exports of later features are added as they land.
  EXPECT_TRUE(exported.count("evaluate_input"));
  EXPECT_TRUE(exported.count("last_error_message"));
  for (const char* name : {"evaluate_header_input", "evaluate_input_batch", "evaluate_grouped_batch"})
    EXPECT_TRUE(exported.count(name)) << name;
}

}  // namespace
