#include "core/evaluation/rules/mongo/mongo.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::mongo {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(5, 61279, false, score_nosql_injection_mongo); }};
  return instance.get();
}

}  // namespace torvane::mongo
