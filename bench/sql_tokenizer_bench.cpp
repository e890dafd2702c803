// SQL tokenizer throughput on long statements, and the sink check on a typical one.
#include <benchmark/benchmark.h>

#include <string>

#include "core/evaluation/rules/sql_injection/sink.h"
#include "core/evaluation/rules/sql_injection/tokenizer.h"

namespace {

using torvane::sql_injection::DatabaseType;

// About 10 KB of the statements applications send: a multi-row insert with quoted text (escaped
// quotes, non-ASCII names), numbers, an update with a join and an IN list.
std::string realistic_statement() {
  std::string sql = "INSERT INTO orders (id, customer, note, amount, created_at) VALUES ";
  for (int row = 0; sql.size() < 8000; ++row) {
    if (row > 0) sql += ", ";
    sql += "(" + std::to_string(1000 + row) + ", 'Jane O''Brien-Müller', 'deliver to the back door, ring twice', " +
           std::to_string(row % 97) + ".50, '2024-03-0" + std::to_string(1 + row % 9) + " 12:00:00')";
  }
  sql += "; UPDATE customers c SET c.total = c.total + o.amount, c.note = \"vip\" FROM orders o "
         "WHERE o.customer = c.name AND o.id IN (";
  for (int id = 0; sql.size() < 10'000; ++id) sql += (id > 0 ? ", " : "") + std::to_string(id * 7);
  sql += ") AND (c.region = 'Zürich' OR c.region = 'São Paulo') ORDER BY c.total DESC";
  return sql;
}

std::string repeated_to_a_megabyte(const std::string& unit, const char* separator) {
  std::string sql;
  while (sql.size() < 1'000'000) sql += unit + separator;
  return sql;
}

void tokenize_bench(benchmark::State& state, const std::string& sql, DatabaseType db) {
  for (auto _ : state) benchmark::DoNotOptimize(torvane::sql_injection::tokenize(sql, db));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sql.size()));
}

void BM_TokenizeRealistic1MB(benchmark::State& state) {
  static const std::string sql = repeated_to_a_megabyte(realistic_statement(), ";\n");
  tokenize_bench(state, sql, static_cast<DatabaseType>(state.range(0)));
}
BENCHMARK(BM_TokenizeRealistic1MB)
    ->Arg(static_cast<int>(DatabaseType::MySQL))
    ->Arg(static_cast<int>(DatabaseType::Postgres))
    ->Arg(static_cast<int>(DatabaseType::SqlServer))
    ->Unit(benchmark::kMillisecond);

// The state machine alone: boundaries counted instead of collected into a list.
void BM_CountBoundariesRealistic1MB(benchmark::State& state) {
  static const std::string sql = repeated_to_a_megabyte(realistic_statement(), ";\n");
  for (auto _ : state) {
    std::size_t count = 0;
    torvane::sql_injection::for_each_boundary(sql, DatabaseType::MySQL, [&count](std::size_t) { return ++count > 0; });
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_CountBoundariesRealistic1MB)->Unit(benchmark::kMillisecond);

// One token: only the first bracket looks ahead.
void BM_TokenizeBrackets1MB(benchmark::State& state) {
  static const std::string sql(1'000'000, '[');
  tokenize_bench(state, sql, DatabaseType::SqlServer);
}
BENCHMARK(BM_TokenizeBrackets1MB)->Unit(benchmark::kMillisecond);

// Half a million unclosed brackets, each one in a position that opens an identifier and looks ahead.
void BM_TokenizeUnclosedBrackets1MB(benchmark::State& state) {
  static const std::string sql = repeated_to_a_megabyte("[", " ");
  tokenize_bench(state, sql, DatabaseType::SqlServer);
}
BENCHMARK(BM_TokenizeUnclosedBrackets1MB)->Unit(benchmark::kMillisecond);

void BM_CheckSqlQueryShort(benchmark::State& state) {
  const std::string sql = "SELECT id, name FROM users WHERE name = 'alice' AND id = 1 OR 1=1 ORDER BY id";
  for (auto _ : state) benchmark::DoNotOptimize(torvane::sql_injection::check_sql_query(sql, 58, 8, 2));
}
BENCHMARK(BM_CheckSqlQueryShort);

}  // namespace
