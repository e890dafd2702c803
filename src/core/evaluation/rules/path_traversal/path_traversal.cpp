#include "core/evaluation/rules/path_traversal/path_traversal.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::path_traversal {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(1, 12158, false, score_signature_rule); }};
  return instance.get();
}

}  // namespace torvane::path_traversal
