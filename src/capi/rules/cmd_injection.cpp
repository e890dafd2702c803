// check_cmd_injection_query: does a tracked input reach across a token boundary of the shell command
// that is about to run, under POSIX or Windows syntax?
#include "capi/guard.h"
#include "capi/rules/sink_record.h"
#include "core/evaluation/rules/cmd_injection/sink.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::rules::cmd_injection";
}

extern "C" int32_t check_cmd_injection_query(uint32_t input_index, uint32_t input_len, const char* cmd_text,
                                             CmdiSinkResult** out_result) {
  return quillmar_c::guarded("check_cmd_injection_query", LOG_TARGET, int32_t{-1}, [&] {
    const std::string_view command =
        quillmar_c::c_text(cmd_text, "cmd_text was null", "Failed to convert cmd_text string");
    quillmar_c::require(out_result != nullptr, "assertion failed: !out_result.is_null()");
    *out_result = quillmar_c::new_sink_record(torvane::cmd_injection::check_command(command, input_index, input_len));
    return int32_t{0};
  });
}
