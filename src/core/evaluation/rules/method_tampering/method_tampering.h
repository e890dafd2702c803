// HTTP method tampering: a method name the server does not expect, sent in the hope that access
// controls configured per method are skipped. The rule exists so that it can be selected and
// reported; its evaluation never reports anything, the decision is is_method_tampering's.
#pragma once

#include <string_view>

#include "core/evaluation/rules/rule.h"

namespace torvane::method_tampering {

const Rule& rule();

// True unless the method is one of the standard HTTP and WebDAV methods, compared after turning
// ASCII lower-case letters into upper case (nothing else is folded or trimmed).
bool is_method_tampering(std::string_view method);

}  // namespace torvane::method_tampering
