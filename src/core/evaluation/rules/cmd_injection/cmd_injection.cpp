#include "core/evaluation/rules/cmd_injection/cmd_injection.h"

#include "core/evaluation/rules/silent_rule.h"

namespace torvane::cmd_injection {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static const Rule* const instance = new SilentRule(4, 11102, true, score_signature_rule);
  return *instance;
}

}  // namespace torvane::cmd_injection
