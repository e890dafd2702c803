#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::path_traversal {

const Rule& rule();

}  // namespace torvane::path_traversal
