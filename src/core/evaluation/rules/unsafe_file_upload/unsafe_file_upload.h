#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane::unsafe_file_upload {

const Rule& rule();

}  // namespace torvane::unsafe_file_upload
