#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::bot_blocker {

const Rule& rule();

}  // namespace torvane::bot_blocker
