#include "core/evaluation/rules/reflected_xss/reflected_xss.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::reflected_xss {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(2, 12096, false, score_reflected_xss); }};
  return instance.get();
}

}  // namespace torvane::reflected_xss
