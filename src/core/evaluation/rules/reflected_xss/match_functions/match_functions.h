// The match functions of the XSS definitions that need more than a pattern. Each one decides a
// keyword occurrence: given the keyword as stored in the keyword list (the occurrence may differ
// from it in ASCII case), the whole text and the occurrence's byte offsets [start, end), it gives a
// score, 90 for a match and 0 otherwise.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/reflected_xss/match_functions/js_context.h"
#include "core/evaluation/rules/reflected_xss/match_functions/match_text.h"

namespace torvane::reflected_xss {

using MatchFunction = float (*)(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end);

// The keyword names an opening tag: `<`, optional whitespace, the keyword, then whitespace or `>`.
float tag_opening_check(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end);

// The occurrence has exactly the keyword's case.
float exact_case_check(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end);

// The keyword names a global JavaScript object, and the occurrence is followed by a call of one of
// its dangerous member functions (`window.alert(`) or by a string expression in square brackets
// (`window['al'+'ert']`).
float js_object_member_check(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end);

// The member check's regular expressions: dot call, bracket open, bracket close.
std::vector<std::string_view> js_object_patterns();

}  // namespace torvane::reflected_xss
