/*
 * Drives check_sql_injection_query with a statement, the character range where user input sits and
 * a database type code. On success it writes either a new SqliSinkResult or null through its
 * out-parameter. Each Case pairs those arguments with the four expected indices, or with no
 * result. expect_result compares them and frees the record. Failing calls are read back with
 * take_last_error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmar.h"
#include "take_last_error.h"

namespace {

// In every expected record here, end_index is start_index plus the input length, for example 25 +
// 8 = 33 for the OR 1=1 input.
struct Expected {
  uint64_t start_index, end_index, boundary_overrun_index, input_boundary_index;
};

struct Case {
  const char* sql;
  uint32_t input_index;
  uint32_t input_len;
  uint32_t db_type;
  std::optional<Expected> result;
};

void expect_result(const Case& c) {
  SCOPED_TRACE(testing::Message() << "db " << c.db_type << ", index " << c.input_index << ", len " << c.input_len
                                  << ": " << c.sql);
  // The odd pointer is a sentinel that proves a successful call wrote the out-parameter, whether
  // it wrote a record or null.
  auto* const untouched = reinterpret_cast<SqliSinkResult*>(uintptr_t{0x1});
  SqliSinkResult* record = untouched;
  ASSERT_EQ(check_sql_injection_query(c.input_index, c.input_len, c.db_type, c.sql, &record), 0);
  ASSERT_NE(record, untouched);
  if (!c.result) {
    EXPECT_EQ(record, nullptr);
    return;
  }
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->start_index, c.result->start_index);
  EXPECT_EQ(record->end_index, c.result->end_index);
  EXPECT_EQ(record->boundary_overrun_index, c.result->boundary_overrun_index);
  EXPECT_EQ(record->input_boundary_index, c.result->input_boundary_index);
  EXPECT_EQ(free_check_query_sink_result(record), 0);
}

// Database type codes as passed to the API. For the doubled-quote input, the codes 0, 7 and
// U32_MAX give the same answer as DB2 and Postgres.
constexpr uint32_t DB2 = 1, MYSQL = 2, ORACLE = 3, POSTGRES = 4, SQLITE = 5, SQLSERVER = 6;
constexpr uint32_t U32_MAX = 0xFFFFFFFF;

TEST(CheckSqlInjectionQuery, InputsThatReachAcrossATokenBoundary) {
  // A length may run past the statement: index 0 with length U32_MAX still returns a record whose
  // end_index is U32_MAX. An index past the end returns none.
  const Case cases[] = {
      {"SELECT * FROM t WHERE id=1 OR 1=1", 25, 8, DB2, Expected{25, 33, 26, 25}},
      {"SELECT * FROM t WHERE id=42", 25, 2, DB2, std::nullopt},
      {"a b", 0, 3, DB2, Expected{0, 3, 1, 0}},
      {"a b", 1, 2, DB2, Expected{1, 3, 2, 1}},
      // A boundary at the input's start or end does not count.
      {"a b", 0, 1, DB2, std::nullopt},
      {"a b", 2, 1, DB2, std::nullopt},
      {"a b", 0, 0, DB2, std::nullopt},
      {"a b", 1, 0, DB2, std::nullopt},
      {"", 0, 5, DB2, std::nullopt},
      // Beyond the statement.
      {"a b", 100, 5, DB2, std::nullopt},
      {"a b", U32_MAX, U32_MAX, DB2, std::nullopt},
      // The end is computed in 64 bits: 1 + (2^32 - 1) does not wrap to 0.
      {"a b", 0, U32_MAX, DB2, Expected{0, U32_MAX, 1, 0}},
      {"a b", 1, U32_MAX, DB2, Expected{1, uint64_t{1} << 32, 2, 1}},
      // Inside one quoted string, whatever it holds.
      {"SELECT * FROM t WHERE name='x'' OR 1=1 --'", 28, 13, DB2, std::nullopt},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(CheckSqlInjectionQuery, DialectsDecideWhereQuotedTextEnds) {
  // The input a\' OR 1=1 -- at index 3: a backslash escapes the quote only in MySQL.
  const char* backslash = "x='a\\' OR 1=1 --'";
  // The input a""b at index 1: a doubled double quote escapes in MySQL, Sqlite and SqlServer.
  const char* doubled = "\"a\"\"b\"";
  const char* bracket = "SELECT [a b] FROM t";
  // Where the dialect treats the input's quote as escaped, the whole input stays inside one
  // literal and no record comes back. With the E'' form this happens in Postgres and not in
  // Oracle. Brackets enclose the input only in SqlServer.
  const Case cases[] = {
      {backslash, 3, 13, MYSQL, std::nullopt},
      {backslash, 3, 13, POSTGRES, Expected{3, 16, 6, 2}},
      {backslash, 3, 13, ORACLE, Expected{3, 16, 6, 2}},
      {doubled, 1, 4, MYSQL, std::nullopt},
      {doubled, 1, 4, SQLITE, std::nullopt},
      {doubled, 1, 4, SQLSERVER, std::nullopt},
      {doubled, 1, 4, DB2, Expected{1, 5, 3, 0}},
      {doubled, 1, 4, POSTGRES, Expected{1, 5, 3, 0}},
      {doubled, 1, 4, 0, Expected{1, 5, 3, 0}},
      {doubled, 1, 4, 7, Expected{1, 5, 3, 0}},
      {doubled, 1, 4, U32_MAX, Expected{1, 5, 3, 0}},
      {bracket, 8, 3, SQLSERVER, std::nullopt},
      {bracket, 8, 3, POSTGRES, Expected{8, 11, 9, 7}},
      {"x=E'\\' OR 1=1'", 4, 9, POSTGRES, std::nullopt},
      {"x=E'\\' OR 1=1'", 4, 9, ORACLE, Expected{4, 13, 6, 3}},
  };
  for (const Case& c : cases) expect_result(c);
}

// A four-byte UTF-8 sequence also counts as one index, so in the third case index 2 is the a.
TEST(CheckSqlInjectionQuery, IndicesCountCharacters) {
  // é takes two bytes but one index: the input x' OR 1=1 starts at character 3.
  const Case cases[] = {
      {"\xC3\xA9='x' OR 1=1", 3, 9, DB2, Expected{3, 12, 5, 2}},
      {"\xC3\xA9='x y'", 3, 3, DB2, std::nullopt},
      {"\xF0\x9F\x98\x80 a b", 2, 3, DB2, Expected{2, 5, 3, 2}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(CheckSqlInjectionQuery, ArgumentFailures) {
  struct Failing {
    const char* sql;
    bool null_out;
    const char* message;
  };
  // With both the statement and the out-parameter null, the statement is the one reported, so it
  // is checked first. Invalid UTF-8 is reported with the byte index where decoding stopped.
  const Failing cases[] = {
      {nullptr, false, "sql_query was null"},
      {nullptr, true, "sql_query was null"},
      {"a\xFF" "b", false, "Failed to convert sql_query string: invalid utf-8 sequence of 1 bytes from index 1"},
      {"ab\xC3", false, "Failed to convert sql_query string: incomplete utf-8 byte sequence from index 2"},
      {"a b", true, "assertion failed: !out_result.is_null()"},
  };
  for (const Failing& c : cases) {
    auto* const untouched = reinterpret_cast<SqliSinkResult*>(uintptr_t{0x1});
    SqliSinkResult* record = untouched;
    EXPECT_EQ(check_sql_injection_query(0, 3, DB2, c.sql, c.null_out ? nullptr : &record), -1);
    EXPECT_EQ(record, untouched) << "a failure leaves the out-parameter unwritten";
    EXPECT_EQ(take_last_error(), c.message);
  }
}

// The failing call leaves record null, as set here, so only the record from the second call is
// freed.
TEST(CheckSqlInjectionQuery, SuccessLeavesAStoredFailureAlone) {
  SqliSinkResult* record = nullptr;
  ASSERT_EQ(check_sql_injection_query(0, 3, DB2, nullptr, &record), -1);
  ASSERT_EQ(check_sql_injection_query(0, 3, DB2, "a b", &record), 0);
  free_check_query_sink_result(record);
  EXPECT_EQ(take_last_error(), "sql_query was null");
}

}  // namespace
