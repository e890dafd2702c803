#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::method_tampering {

const Rule& rule();

}  // namespace torvane::method_tampering
