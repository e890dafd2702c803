// The JavaScript context check: whether a keyword occurrence ("alert", "eval", "function", ...)
// reads as JavaScript. The name stands on its own, is not preceded on its line by an ordinary word,
// and is followed by a call (`(` or a backtick) whose argument is not plain prose.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/reflected_xss/match_functions/match_text.h"

namespace torvane::reflected_xss {

// 90 or 0; the keyword itself is not used, only the occurrence's place [start, end) in the text.
float js_context_check(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end);

// The argument of a call is judged after removing every concatenation joint (a quote, `+` with
// optional whitespace and block comments around it, another quote; non-overlapping, from left to
// right) by whether a quote remains, and whether it then reads as prose (two runs of letters with
// whitespace between). Arguments of one text share their end, so the check works these answers out
// for every start position of an argument region in one pass; these two patterns are what that pass
// is equivalent to.
inline constexpr std::string_view PROSE_PATTERN = "[a-zA-Z]+\\s+[a-zA-Z]+";
inline constexpr std::string_view CONCATENATION_JOINT_PATTERN =
    "(?:['\"])\\s*(?:/\\*.*?\\*/)?\\s*\\+\\s*(?:/\\*.*?\\*/)?\\s*(?:['\"])";

std::vector<std::string_view> js_context_patterns();

}  // namespace torvane::reflected_xss
