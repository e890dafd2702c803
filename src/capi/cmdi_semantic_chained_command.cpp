// get_index_of_chained_command: where does a shell command chain a further command?
#include "capi/guard.h"
#include "core/evaluation/rules/cmd_injection/semantic_chained_command.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::cmdi_semantic_chained_command";
}

extern "C" int64_t get_index_of_chained_command(const char* cmd_text) {
  // A failure returns -1, the same value as a command with no chaining.
  return quillmar_c::guarded("get_index_of_chained_command", LOG_TARGET, int64_t{-1}, [&] {
    // Null or non-UTF-8 text fails the call; the two strings are the messages it reports.
    const std::string_view command =
        quillmar_c::c_text(cmd_text, "cmd_text was null", "Failed to convert cmd_text string");
    const auto index = torvane::cmd_injection::index_of_chaining(command);
    // The optional index from the rule is widened to int64_t, and an empty optional becomes -1.
    return index ? static_cast<int64_t>(*index) : int64_t{-1};
  });
}
