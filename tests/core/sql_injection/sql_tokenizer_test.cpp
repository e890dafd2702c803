/*
 * Tests the SQL tokenizer, which returns the character index at which each token starts, under
 * each dialect. Most cases hold for every dialect. Separate tests cover the rules that differ:
 * backslash escapes, Postgres E-strings, doubled double quotes and SQL Server brackets. Further
 * tests cover counting characters rather than UTF-8 bytes, Unicode whitespace, the mapping of
 * numeric database codes and stopping for_each_boundary early. The last test checks that unclosed
 * brackets keep the cost linear.
 */
#include "core/evaluation/rules/sql_injection/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvane::sql_injection {
namespace {

using Boundaries = std::vector<std::size_t>;

struct Case {
  const char* statement;
  Boundaries boundaries;
};

// Runs every case through tokenize for one dialect; the message names the dialect and the
// statement, since one case list is reused across dialects.
void expect_boundaries(const std::vector<Case>& cases, DatabaseType db) {
  for (const Case& c : cases)
    EXPECT_EQ(tokenize(c.statement, db), c.boundaries) << database_type_name(db) << ": " << c.statement;
}

// Every dialect value, Unknown included, for cases that must hold whatever the dialect.
const std::vector<DatabaseType> ALL_TYPES = {DatabaseType::DB2,      DatabaseType::MySQL,  DatabaseType::Oracle,
                                             DatabaseType::Postgres, DatabaseType::Sqlite, DatabaseType::SqlServer,
                                             DatabaseType::Unknown};

// Statements without backslashes, doubled double quotes, E-strings or brackets: every dialect agrees.
TEST(SqlTokenizer, CommonStructure) {
  // A whitespace run gives one boundary at its start, except at the start of the statement: "a  b"
  // gives 0, 1 and 3 while "  a" gives only 2. An unclosed quote runs to the end as one token.
  const std::vector<Case> cases = {
      {"", {}},
      {"  a", {2}},
      {"\tSELECT", {1}},
      {"a  b", {0, 1, 3}},
      {"'x'  b", {0, 3, 5}},
      {"'x'b", {0, 3}},
      {"'x'=b", {0, 3, 4}},
      {"a=b", {0, 1, 2}},
      {"a = b", {0, 1, 2, 4}},
      {"a+-b", {0, 1, 2, 3}},
      {"*,^", {0, 1, 2}},
      {"a<b/c.d", {0}},
      {"f(x)", {0}},
      {"(select", {0}},
      {"a;b", {0}},
      {"12abc", {0, 2, 3}},
      {"1'x'", {0, 1, 2, 3}},
      {"1''", {0, 1, 2}},
      {"1=1", {0, 1, 2}},
      {"1 =1", {0, 1, 2, 3}},
      {"1.2.3 x", {0, 5, 6}},
      {"1  x", {0, 1, 3}},
      {"a\"b\"c", {0, 1, 4}},
      {"a'b' c", {0, 1, 4, 5}},
      {"'it''s' x", {0, 7, 8}},
      {"'unclosed text = 1 OR 1=1", {0}},
      {"\"unclosed", {0}},
      {"SELECT a,b FROM t WHERE x='it''s' AND y=12",
       {0, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 23, 24, 25, 26, 33, 34, 37, 38, 39, 40}},
  };
  for (const DatabaseType db : ALL_TYPES) expect_boundaries(cases, db);
}

TEST(SqlTokenizer, BackslashEscapesOnlyInMySql) {
  // In MySQL the backslash keeps 'a\'b' open to the end, so only 0; elsewhere the quote at 3
  // closes it, b starts at 4 and the last quote opens a token at 5.
  expect_boundaries({{"'a\\'b'", {0}}, {"\"a\\\"b\" x", {0, 6, 7}}, {"'abc\\", {0}}}, DatabaseType::MySQL);
  for (const DatabaseType db : {DatabaseType::Postgres, DatabaseType::Oracle, DatabaseType::Sqlite,
                                DatabaseType::SqlServer, DatabaseType::DB2, DatabaseType::Unknown})
    expect_boundaries({{"'a\\'b'", {0, 4, 5}}, {"\"a\\\"b\" x", {0, 4, 5}}}, db);
  // An escaped backslash leaves the quote after it closing the text.
  for (const DatabaseType db : ALL_TYPES) expect_boundaries({{"'a\\\\' b", {0, 5, 6}}}, db);
}

TEST(SqlTokenizer, EscapeStringsOnlyInPostgres) {
  // In "x = E'\'' OR 1=1" the E is its own token at 4 and the escape string '\'' covers 5 to 8, so
  // the space after it starts at 9.
  expect_boundaries(
      {
          {"E'a\\'b'", {0, 1}},
          {"e'a\\'b' x", {0, 1, 7, 8}},
          {"E'a''b'", {0, 1}},
          {"x = E'\\'' OR 1=1", {0, 1, 2, 4, 5, 9, 10, 12, 13, 14, 15}},
          {"Ex'a\\'b'", {0, 2, 6, 7}},  // a longer word opens a plain string
          {"xE'a\\'b'", {0, 2, 6, 7}},
          {"E\"a\\\"b\"", {0, 1, 5, 6}},  // double quotes never open an escape string
          {"E'", {0, 1}},
      },
      DatabaseType::Postgres);
  // MySQL gives the same two boundaries because its plain strings take backslash escapes too;
  // Oracle closes the string after index 4, so b starts at 5 and an unclosed quote at 6.
  expect_boundaries({{"E'a\\'b'", {0, 1}}}, DatabaseType::MySQL);
  expect_boundaries({{"E'a\\'b'", {0, 1, 5, 6}}}, DatabaseType::Oracle);
}

TEST(SqlTokenizer, DoubledDoubleQuotesDependOnTheDialect) {
  // In these three dialects the inner "" escapes and the statement is one token; in the rest "a"
  // closes at index 2 and "b" starts a second quoted token at 3.
  const char* statement = "\"a\"\"b\"";
  for (const DatabaseType db : {DatabaseType::MySQL, DatabaseType::Sqlite, DatabaseType::SqlServer})
    expect_boundaries({{statement, {0}}}, db);
  for (const DatabaseType db : {DatabaseType::Postgres, DatabaseType::DB2, DatabaseType::Oracle, DatabaseType::Unknown})
    expect_boundaries({{statement, {0, 3}}}, db);
  // A doubled single quote escapes everywhere.
  for (const DatabaseType db : ALL_TYPES) expect_boundaries({{"'a''b'", {0}}}, db);
}

TEST(SqlTokenizer, SqlServerBracketIdentifiers) {
  expect_boundaries(
      {
          {"[my table].x", {0}},
          {"[abc", {0}},
          {"[a b", {0, 2, 3}},  // without a closing bracket only the bracket itself is consumed
          {"[a]=b", {0, 3, 4}},
          {"x [a b] y", {0, 1, 2, 7, 8}},
          {"[a [b] [c", {0, 6, 7}},
          {"[ [ [c]", {0}},
          {"[ x [ y", {0, 1, 2, 3, 4, 5, 6}},
          {"'['[x]", {0, 3}},
          {"a[b c]", {0, 3, 4}},  // a bracket inside a word opens nothing
          {"[x]'a'", {0, 3}},
          {"[日本 語]=1", {0, 6, 7}},
      },
      DatabaseType::SqlServer);
  // Outside SQL Server a bracket opens nothing, so "[my table].x" splits at the space (3) and at
  // "table" (4).
  for (const DatabaseType db : {DatabaseType::MySQL, DatabaseType::Postgres, DatabaseType::Unknown})
    expect_boundaries({{"[my table].x", {0, 3, 4}}}, db);
}

// In "'héllo' x" the two-byte é counts once, so the space is at 7 even though it is the ninth
// byte.
TEST(SqlTokenizer, IndicesCountCharacters) {
  const std::vector<Case> cases = {
      {"é=b", {0, 1, 2}},
      {"'héllo' x", {0, 7, 8}},
      {"日本 語", {0, 2, 3}},
      {"\xF0\x9F\x98\x80=1", {0, 1, 2}},
      {"a\xE2\x80\x8B" "b", {0}},  // U+200B is not whitespace
  };
  for (const DatabaseType db : ALL_TYPES) expect_boundaries(cases, db);
}

TEST(SqlTokenizer, UnicodeWhitespaceSeparatesTokens) {
  // Each listed Unicode space, such as the no-break space, U+3000, NEL and the line and paragraph
  // separators, acts as whitespace, and a run of two still gives one boundary.
  const std::vector<Case> cases = {
      {"a\u00A0b", {0, 1, 2}},
      {"a\u3000\u2003b", {0, 1, 3}},
      {"\u2028a", {1}},
      {"'x'\u0085\u00A0b", {0, 3, 5}},
      {"a\u1680b\u200Ac\u202Fd\u205Fe\u2029f\u2000g", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"a\v\fb", {0, 1, 3}},
      {"a\r\nb", {0, 1, 3}},
  };
  for (const DatabaseType db : ALL_TYPES) expect_boundaries(cases, db);
}

// Codes 1 to 6 name a dialect; 0 and each code tried above 6 give Unknown.
TEST(SqlTokenizer, DatabaseCodes) {
  const std::vector<std::pair<std::uint32_t, std::string_view>> codes = {
      {0, "Unknown"}, {1, "DB2"},       {2, "MySQL"},   {3, "Oracle"},         {4, "Postgres"},
      {5, "Sqlite"},  {6, "SqlServer"}, {7, "Unknown"}, {0xFFFFFFFF, "Unknown"},
  };
  for (const auto& [code, name] : codes) EXPECT_EQ(database_type_name(database_type_from_code(code)), name) << code;
}

TEST(SqlTokenizer, VisitingStopsWhenAsked) {
  Boundaries seen;
  // The visitor's return value decides whether to go on: after the third boundary it returns false
  // and no further boundary is reported.
  for_each_boundary("a b c d", DatabaseType::MySQL, [&seen](std::size_t boundary) {
    seen.push_back(boundary);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (Boundaries{0, 1, 2}));
}

// A statement of a megabyte of unclosed brackets in bracket-quoting position: each one looks ahead
// for a closing bracket. Remembering that there is none keeps this linear; rescanning would take minutes.
TEST(SqlTokenizer, UnclosedBracketsStayLinear) {
  std::string statement;
  for (int i = 0; i < 500'000; ++i) statement += "[ ";
  // Each "[ " pair gives two boundaries, so the million characters give a million boundaries, the
  // last at index 999,999.
  const auto boundaries = tokenize(statement, DatabaseType::SqlServer);
  ASSERT_EQ(boundaries.size(), 1'000'000u);
  EXPECT_EQ(boundaries.back(), 999'999u);

  // A run of opening brackets with no closing one forms a single token.
  EXPECT_EQ(tokenize(std::string(1'000'000, '['), DatabaseType::SqlServer), Boundaries{0});
}

}  // namespace
}  // namespace torvane::sql_injection
