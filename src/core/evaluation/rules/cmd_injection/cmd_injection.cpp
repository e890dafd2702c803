#include "core/evaluation/rules/cmd_injection/cmd_injection.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::cmd_injection {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(4, 11102, true, score_signature_rule); }};
  return instance.get();
}

}  // namespace torvane::cmd_injection
