// does_command_contain_dangerous_path: does a shell command name a sensitive system file?
#include "capi/guard.h"
#include "core/evaluation/rules/cmd_injection/semantic_dangerous_path.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::cmdi_semantic_dangerous_paths";
}

extern "C" bool does_command_contain_dangerous_path(const char* cmd_text) {
  // A failure returns false, which is indistinguishable from a command that names no dangerous
  // path.
  return quillmar_c::guarded("does_command_contain_dangerous_path", LOG_TARGET, false, [&] {
    // Null or non-UTF-8 text fails the call and reports the matching message.
    const std::string_view command =
        quillmar_c::c_text(cmd_text, "cmd_text was null", "Failed to convert cmd_text string");
    return torvane::cmd_injection::contains_dangerous_path(command);
  });
}
