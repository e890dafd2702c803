// The cheap test: could this input run or reach a shell command, so that it is worth tracking to
// the command sink?
#pragma once

#include <string_view>

#include "core/evaluation/rules/input_traits.h"

namespace torvane::cmd_injection {

bool is_worth_watching(std::string_view s, const InputTraits& traits);

// The regular expression of the test, for checks of its semantics.
std::string_view worth_watching_pattern();

}  // namespace torvane::cmd_injection
