// Whether a request header needs no attack rule at all: its value is one of a few very common
// values, or it is well formed for one of fifteen well-known header names.
#pragma once

#include <string_view>

namespace torvane {

// Pure: depends only on the name (matched in ASCII lower case) and the value. Allocates nothing.
bool header_is_safe(std::string_view name, std::string_view value);

// The value checks behind the well-known names; each is one pass over the value.
namespace header_checks {

bool is_safe_common_value(std::string_view value);

bool is_weighted_token_list(std::string_view value);  // accept-language, content-language, *-encoding
bool is_media_range_list(std::string_view value);     // accept
bool is_media_type(std::string_view value);           // content-type
bool is_http_date(std::string_view value);            // if-modified-since, if-unmodified-since
bool is_decimal_digits(std::string_view value);       // content-length
bool is_host_text(std::string_view value);            // host
bool is_credentials_text(std::string_view value);     // authorization
bool is_token_text(std::string_view value);           // pragma, connection
bool is_http_origin(std::string_view value);          // origin
bool is_weak_entity_tag(std::string_view value);      // if-none-match

using ValueCheck = bool (*)(std::string_view value);

// The check for a header name, matched ignoring ASCII case; null for a name without one.
ValueCheck check_for_header(std::string_view name);

}  // namespace header_checks

}  // namespace torvane
