#include "core/evaluation/rules/prototype_pollution/prototype_pollution.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::prototype_pollution {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(9, 0x7FFEu & ~(1u << 7), false, score_any_match); }};
  return instance.get();
}

}  // namespace torvane::prototype_pollution
