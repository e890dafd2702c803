#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::unsafe_file_upload {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(0, 1u << 12, false, score_unsafe_file_upload); }};
  return instance.get();
}

}  // namespace torvane::unsafe_file_upload
