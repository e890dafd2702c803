#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::cmd_injection {

const Rule& rule();

}  // namespace torvane::cmd_injection
