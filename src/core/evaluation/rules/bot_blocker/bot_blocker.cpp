#include "core/evaluation/rules/bot_blocker/bot_blocker.h"

#include "core/evaluation/rules/silent_rule.h"
#include "base/once.h"

namespace torvane::bot_blocker {

// Findings of bot-blocker come from the bot blocker's matcher, which the header and batch paths call
// directly; its evaluate never reports anything.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SilentRule(6, 1u << 4, false, score_any_match); }};
  return instance.get();
}

}  // namespace torvane::bot_blocker
