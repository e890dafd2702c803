#include "core/evaluation/rules/method_tampering/method_tampering.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::method_tampering {

// The decision is made by the is_method_tampering check alone; evaluate never reports anything.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(8, 1u << 7, false, score_any_match); }};
  return instance.get();
}

}  // namespace torvane::method_tampering
