// The rule's tables: the XSS definitions and the keywords of the short-input pre-check.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/evaluation/rules/reflected_xss/matcher.h"

namespace torvane::reflected_xss {

// What the tables hold; the configuration checks the distinct keywords when it is built.
inline constexpr std::size_t DEFINITION_COUNT = 13;
inline constexpr std::size_t EVENT_HANDLER_COUNT = 400;
inline constexpr std::size_t DISTINCT_KEYWORD_COUNT = 465;
inline constexpr std::size_t SHORT_INPUT_KEYWORD_COUNT = 97;

// The 13 definitions, in table order (the evaluation order and the order of findings).
std::span<const XssDefinition> definition_table();

// The keywords of definition 0.
std::span<const std::string_view> event_handler_keywords();

// The keywords of the pre-check for inputs of at most 16 bytes.
std::span<const std::string_view> short_input_keywords();

}  // namespace torvane::reflected_xss
