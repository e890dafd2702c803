#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::ssjs_injection {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(7, 61279, false, score_signature_rule); }};
  return instance.get();
}

}  // namespace torvane::ssjs_injection
