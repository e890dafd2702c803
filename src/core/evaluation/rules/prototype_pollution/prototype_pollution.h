// The prototype-pollution rule: property names that reach an object's prototype. A JSON key may name
// "prototype", "__proto__" or "constructor"; any other input only "__proto__".
#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::prototype_pollution {

// The rule's own configuration variant; it holds nothing.
struct PrototypePollutionConfig final : RuleConfig {};

const Rule& rule();

}  // namespace torvane::prototype_pollution
