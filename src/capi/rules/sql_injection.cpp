// check_sql_injection_query: does a tracked input reach across a token boundary of the SQL
// statement that is about to run?
#include "capi/guard.h"
#include "capi/rules/sink_record.h"
#include "core/evaluation/rules/sql_injection/sink.h"
#include "quillmar.h"

namespace {
constexpr std::string_view LOG_TARGET = "quillmar_c::rules::sql_injection";
}

extern "C" int32_t check_sql_injection_query(uint32_t input_index, uint32_t input_len, uint32_t db_type,
                                             const char* sql_query, SqliSinkResult** out_result) {
  return quillmar_c::guarded("check_sql_injection_query", LOG_TARGET, int32_t{-1}, [&] {
    const std::string_view sql =
        quillmar_c::c_text(sql_query, "sql_query was null", "Failed to convert sql_query string");
    quillmar_c::require(out_result != nullptr, "assertion failed: !out_result.is_null()");
    *out_result =
        quillmar_c::new_sink_record(torvane::sql_injection::check_sql_query(sql, input_index, input_len, db_type));
    return int32_t{0};
  });
}
