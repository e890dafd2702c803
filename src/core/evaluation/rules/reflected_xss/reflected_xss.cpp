#include "core/evaluation/rules/reflected_xss/reflected_xss.h"

#include "core/evaluation/rules/silent_rule.h"

namespace torvane::reflected_xss {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static const Rule* const instance = new SilentRule(2, 12096, false, score_reflected_xss);
  return *instance;
}

}  // namespace torvane::reflected_xss
