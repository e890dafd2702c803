// The reflected-xss rule: markup, event-handler attributes, style tricks, URL schemes and JavaScript
// fragments that would run if the application echoed the input into a page. A pipeline of cheap
// preconditions on the input's traits, a keyword pre-check for short inputs, JavaScript and HTML
// unescaping, and the XSS matcher over the 13 definitions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/reflected_xss/definitions.h"
#include "core/evaluation/rules/reflected_xss/matcher.h"
#include "core/evaluation/rules/rule.h"
#include "text/literal_searcher.h"

namespace torvane::reflected_xss {

// The distinct keywords of the definitions, in order of first appearance (definition order, then
// list order): a keyword's position is its keyword number and its pattern number in the searcher.
struct XssKeywords {
  std::vector<std::string_view> texts;
  std::vector<std::vector<std::uint32_t>> definitions;  // by keyword number: the definitions that own it
};

struct ReflectedXssConfig final : RuleConfig {
  // Throws Failure when a pattern does not compile.
  explicit ReflectedXssConfig(std::span<const XssDefinition> table);

  std::vector<CompiledXssDefinition> definitions;  // in table order
  XssKeywords keywords;
  text::LiteralSearcher keyword_searcher;  // leftmost-longest, ASCII case ignored
};

const Rule& rule();

// The patterns of the definitions that have one, in table order.
std::vector<std::string_view> definition_patterns();

}  // namespace torvane::reflected_xss
