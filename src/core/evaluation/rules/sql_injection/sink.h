// The SQL query sink check: does a tracked input, placed at a known position inside a statement,
// supply the start of a token other than its own (and so change the statement's structure)?
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/evaluation/rules/token_boundaries.h"

namespace torvane::sql_injection {

using torvane::SinkResult;

// `sql` is valid UTF-8; `input_index` and `input_len` count characters. `db_type` is the caller's
// database code (anything but 1..6 is Unknown).
std::optional<SinkResult> check_sql_query(std::string_view sql, std::uint32_t input_index, std::uint32_t input_len,
                                          std::uint32_t db_type);

// "None" or "Some(SqliSinkResult { start_index: 25, end_index: 33, ... })", as the log line shows it.
std::string debug_form(const std::optional<SinkResult>& result);

}  // namespace torvane::sql_injection
