#include "core/evaluation/rules/path_traversal/path_traversal.h"

#include "core/evaluation/rules/silent_rule.h"

namespace torvane::path_traversal {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static const Rule* const instance = new SilentRule(1, 12158, false, score_signature_rule);
  return *instance;
}

}  // namespace torvane::path_traversal
