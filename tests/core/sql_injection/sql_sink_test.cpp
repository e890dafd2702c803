/*
 * Tests check_sql_query: its result spans from the start argument to start plus the third
 * argument. It names the first token boundary strictly inside that span and the boundary before
 * it, or is empty when no boundary falls inside. debug_form prints either outcome as fixed text.
 */
#include "core/evaluation/rules/sql_injection/sink.h"

#include <gtest/gtest.h>

namespace torvane::sql_injection {
namespace {

TEST(SqlSinkCheck, DebugFormOfTheResult) {
  EXPECT_EQ(debug_form(std::nullopt), "None");
  EXPECT_EQ(debug_form(SinkResult{25, 33, 26, 25}),
            "Some(SqliSinkResult { start_index: 25, end_index: 33, boundary_overrun_index: 26, input_boundary_index: 25 })");
}

TEST(SqlSinkCheck, FirstBoundaryStrictlyInsideTheInput) {
  // Boundaries of "a = b OR 1=1": 0, 1, 2, 4, 5, 6, 8, 9, 10, 11.
  const std::string_view sql = "a = b OR 1=1";
  EXPECT_EQ(check_sql_query(sql, 4, 8, 1), (SinkResult{4, 12, 5, 4}));
  // The span 3 to 5 holds boundary 4, and 3 is not a boundary, so the boundary before 4 is 2.
  EXPECT_EQ(check_sql_query(sql, 3, 2, 1), (SinkResult{3, 5, 4, 2})) << "the boundary before the overrun, not the start";
  EXPECT_EQ(check_sql_query(sql, 4, 1, 1), std::nullopt);
  EXPECT_EQ(check_sql_query(sql, 9, 3, 1), (SinkResult{9, 12, 10, 9}));
  EXPECT_EQ(check_sql_query(sql, 11, 1, 1), std::nullopt);
}

}  // namespace
}  // namespace torvane::sql_injection
