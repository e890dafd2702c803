// The scanner of string expressions, as found in square brackets after a JavaScript object name
// (`window['al'+'ert']`, `top[/alert/.source]`): string literals, regular-expression literals with
// `.source`, numbers, `+` and comments.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/evaluation/rules/reflected_xss/match_functions/match_text.h"

namespace torvane::reflected_xss {

// The end offset e, relative to start, of the string expression that begins at byte offset start
// of the text: just after the last operand, comment or number it recognised; 0 when it recognised
// nothing.
std::size_t string_expression_end(MatchText& text, std::size_t start);

}  // namespace torvane::reflected_xss
