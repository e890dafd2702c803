#include <gtest/gtest.h>

#include <optional>

#include "core/evaluation/rules/cmd_injection/sink.h"

namespace torvane::cmd_injection {
namespace {

TEST(CmdSinkCheck, PosixFirstThenWindows) {
  struct Case {
    std::string_view command;
    std::uint32_t input_index, input_len;
    std::optional<SinkResult> result;
  };
  constexpr std::uint32_t U32_MAX = 0xFFFFFFFF;
  const Case cases[] = {
      {"ping 127.0.0.1", 5, 9, std::nullopt},  // one word under both syntaxes
      {"ping 127.0.0.1; whoami", 5, 17, SinkResult{5, 22, 14, 5}},
      {"dir c:\\x & whoami", 4, 13, SinkResult{4, 17, 8, 4}},  // POSIX: "\x" is an escaped x
      {"echo ^&x", 5, 3, SinkResult{5, 8, 6, 5}},              // POSIX sees "^" and then "&"
      {"echo 'a;b'", 6, 3, SinkResult{6, 9, 7, 5}},            // only Windows, where ";" separates
      {"echo \"a b\"", 6, 3, std::nullopt},                    // quoted under both syntaxes
      {"echo a,b", 5, 3, SinkResult{5, 8, 6, 5}},              // Windows separators
      {"echo abc", 5, 3, std::nullopt},
      {"a b", 0, 0, std::nullopt},  // an empty input never overruns
      {"a b", 1, 0, std::nullopt},
      {"a b", 0, 1, std::nullopt},  // boundaries at the start or end do not count
      {"a b", 0, 3, SinkResult{0, 3, 1, 0}},
      {"", 0, 5, std::nullopt},
      {"a b", 100, 5, std::nullopt},                                     // beyond the command
      {"a b", 1, U32_MAX, SinkResult{1, std::uint64_t{1} << 32, 2, 1}},  // the end does not wrap
      {"\xC3\xA9\xC3\xA9 x; y", 3, 4, SinkResult{3, 7, 4, 3}},           // characters, not bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_command(c.command, c.input_index, c.input_len), c.result)
        << c.command << " @" << c.input_index << "+" << c.input_len;
}

TEST(CmdSinkCheck, DebugForm) {
  EXPECT_EQ(
      debug_form(SinkResult{4, 17, 8, 4}, "CmdiSinkResult"),
      "Some(CmdiSinkResult { start_index: 4, end_index: 17, boundary_overrun_index: 8, input_boundary_index: 4 })");
  EXPECT_EQ(debug_form(std::nullopt, "CmdiSinkResult"), "None");
}

}  // namespace
}  // namespace torvane::cmd_injection
