// The SQL query sink check: does a tracked input, placed at a known position inside a statement,
// supply the start of a token other than its own (and so change the statement's structure)?
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::sql_injection {

// Character indices of the statement (the units of the tokenizer's boundaries).
struct SinkResult {
  std::uint64_t start_index = 0;             // the input's first character
  std::uint64_t end_index = 0;               // just after the input
  std::uint64_t boundary_overrun_index = 0;  // the first token boundary strictly inside the input
  std::uint64_t input_boundary_index = 0;    // the boundary before it (0 when it is the first one)

  bool operator==(const SinkResult&) const = default;
};

// `sql` is valid UTF-8; `input_index` and `input_len` count characters. `db_type` is the caller's
// database code (anything but 1..6 is Unknown).
std::optional<SinkResult> check_sql_query(std::string_view sql, std::uint32_t input_index, std::uint32_t input_len,
                                          std::uint32_t db_type);

// "None" or "Some(SqliSinkResult { start_index: 25, end_index: 33, ... })", as the log line shows it.
std::string debug_form(const std::optional<SinkResult>& result);

}  // namespace torvane::sql_injection
