// The validating JSON parser: one pass over the lexer's tokens with an explicit stack, so that any
// nesting depth is accepted without recursion. It never builds a document; it reports each key and
// each string value to its caller as soon as it sees it, and rejects any text that is not a single
// well-formed JSON value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/lexemes.h"

namespace torvane::json {

struct ParseError {
  std::string details;
};

// ParseError { details: "missing key" }
std::string debug_rendering(const ParseError& error);

enum class StringRole { Key, Value };

// Called with the String token of each key and each string value, in document order, before the
// next token is read. An exception it throws ends the parse and propagates to the caller.
using StringCallback = std::function<void(const Token& token, StringRole role)>;

// Nothing when the text is one well-formed JSON value, otherwise its first error. Callback calls made
// before the error was found are not undone.
std::optional<ParseError> parse(std::string_view text, const StringCallback& on_string);

}  // namespace torvane::json
