#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::mongo {

const Rule& rule();

}  // namespace torvane::mongo
