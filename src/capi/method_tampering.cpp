// is_method_tampering: is an HTTP method name a tampering attempt?
#include "core/evaluation/rules/method_tampering/method_tampering.h"

#include "capi/guard.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::method_tampering";
}

// Returns false both for a method that is not tampering and for a null or non-UTF-8 method. Only
// the latter also records a thread's last error.
extern "C" bool is_method_tampering(const char* method) {
  return quillmar_c::guarded("is_method_tampering", LOG_TARGET, false, [&] {
    const std::string_view text = quillmar_c::c_text(method, "input was null", "Failed to convert method string");
    return torvane::method_tampering::is_method_tampering(text);
  });
}
