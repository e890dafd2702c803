// The SQL tokenizer of the query sink check: cuts a statement into tokens only as far as needed to
// know where each token begins. It neither classifies tokens nor builds a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace torvane::sql_injection {

// The database behind a statement, by the code callers pass; every other code is Unknown.
enum class DatabaseType : std::uint8_t { Unknown = 0, DB2 = 1, MySQL = 2, Oracle = 3, Postgres = 4, Sqlite = 5, SqlServer = 6 };

DatabaseType database_type_from_code(std::uint32_t code);

// "DB2", "MySQL", "Oracle", "Postgres", "Sqlite", "SqlServer" or "Unknown".
std::string_view database_type_name(DatabaseType db);

// What a dialect says about quoted text and quoted identifiers; everything else is common to all.
// A dialect is a table of stateless functions: it holds no data and costs nothing to pick.
struct Dialect {
  bool (*doubled_single_quote_escapes)();
  bool (*doubled_double_quote_escapes)();
  bool (*backslash_escapes)();
  bool (*opens_bracket_identifier)(char32_t c);
  bool (*closes_bracket_identifier)(char32_t c);
  // A word that is the single letter e or E directly followed by a single quote opens an escape string.
  bool (*has_escape_strings)();
};

const Dialect& dialect_of(DatabaseType db);

// Ascending character (Unicode scalar value) indices of the first character of every token of a
// UTF-8 statement. One pass over the text: linear in its length whatever it holds.
std::vector<std::size_t> tokenize(std::string_view statement, DatabaseType db);

// The same boundaries, handed one by one to `visit(context, boundary)` in ascending order until it
// returns false; the rest of the statement is then not read.
void for_each_boundary(std::string_view statement, DatabaseType db, bool (*visit)(void* context, std::size_t boundary),
                       void* context);

template <typename Visit>
void for_each_boundary(std::string_view statement, DatabaseType db, Visit&& visit) {
  using V = std::remove_reference_t<Visit>;
  for_each_boundary(
      statement, db, [](void* context, std::size_t boundary) -> bool { return (*static_cast<V*>(context))(boundary); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace torvane::sql_injection
