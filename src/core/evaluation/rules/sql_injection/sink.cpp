#include "core/evaluation/rules/sql_injection/sink.h"

#include "core/agent_config/logging.h"
#include "core/evaluation/rules/sql_injection/tokenizer.h"

namespace torvane::sql_injection {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::rules::sql_injection";

// Walks the statement's boundaries for the first one strictly inside [start, end), keeping the one
// before it; past the end of the input nothing can qualify, so the rest is not tokenized.
std::optional<SinkResult> find_overrun(std::string_view sql, DatabaseType db, std::uint64_t start, std::uint64_t end) {
  OverrunWalk walk(start, end);
  for_each_boundary(sql, db, [&walk](std::uint64_t boundary) { return walk.visit(boundary); });
  return walk.result();
}

}  // namespace

std::optional<SinkResult> check_sql_query(std::string_view sql, std::uint32_t input_index, std::uint32_t input_len,
                                          std::uint32_t db_type) {
  const DatabaseType db = database_type_from_code(db_type);
  const std::uint64_t start = input_index;
  const std::uint64_t end = std::uint64_t{input_index} + input_len;
  const std::optional<SinkResult> result = find_overrun(sql, db, start, end);
  // The statement carries request values: the line shows only its beginning, as for any request value.
  LOG_DEBUG("check_sql_query - result: {}. input_index: {}. input_len: {}. db_type: {}. sql: {}", debug_form(result),
            input_index, input_len, database_type_name(db), logging::loggable_value(sql));
  return result;
}

std::string debug_form(const std::optional<SinkResult>& result) {
  return torvane::debug_form(result, "SqliSinkResult");
}

}  // namespace torvane::sql_injection
