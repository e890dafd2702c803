// The cheap test: could this input change a SQL statement, so that it is worth tracking to the sink?
#pragma once

#include <span>
#include <string_view>

#include "core/evaluation/rules/input_traits.h"

namespace torvane::sql_injection {

bool is_worth_watching(std::string_view s, const InputTraits& traits);

// The regular expressions of the test, for checks of their semantics.
std::span<const std::string_view> worth_watching_patterns();

}  // namespace torvane::sql_injection
