// does_file_path_bypass_security: does a file path reach a location that must never be opened?
#include "capi/guard.h"
#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::path_semantic_file_security_bypass";
}

// Returns false for a path that is not dangerous and also when path_text is null or not UTF-8. The
// failure case also records the thread's last error.
extern "C" bool does_file_path_bypass_security(const char* path_text, uint8_t is_custom_code) {
  return quillmar_c::guarded("does_file_path_bypass_security", LOG_TARGET, false, [&] {
    const std::string_view path =
        quillmar_c::c_text(path_text, "path_text was null", "Failed to convert path_text string");
    // Only the lowest bit of is_custom_code counts.
    return torvane::path_traversal::is_dangerous_path(path, quillmar_c::c_bool(is_custom_code));
  });
}
