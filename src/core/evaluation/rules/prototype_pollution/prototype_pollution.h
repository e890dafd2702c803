#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::prototype_pollution {

const Rule& rule();

}  // namespace torvane::prototype_pollution
