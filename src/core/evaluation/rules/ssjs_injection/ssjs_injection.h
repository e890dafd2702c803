#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::ssjs_injection {

const Rule& rule();

}  // namespace torvane::ssjs_injection
