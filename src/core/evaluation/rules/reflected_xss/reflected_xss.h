#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::reflected_xss {

const Rule& rule();

}  // namespace torvane::reflected_xss
