#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::sql_injection {

const Rule& rule();

}  // namespace torvane::sql_injection
