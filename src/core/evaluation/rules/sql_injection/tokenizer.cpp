#include "core/evaluation/rules/sql_injection/tokenizer.h"

#include <utility>

#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::sql_injection {

namespace {

// ---------------------------------------------------------------- dialects

bool yes() { return true; }
bool no() { return false; }
bool never(char32_t) { return false; }
bool is_left_bracket(char32_t c) { return c == U'['; }
bool is_right_bracket(char32_t c) { return c == U']'; }

// Fields in order: doubled single quote escapes, doubled double quote escapes, backslash escapes,
// opens a bracket identifier, closes a bracket identifier, escape strings.
constexpr Dialect COMMON{yes, no, no, never, never, no};
constexpr Dialect MYSQL{yes, yes, yes, never, never, no};
constexpr Dialect POSTGRES{yes, no, no, never, never, yes};
constexpr Dialect SQLITE{yes, yes, no, never, never, no};
constexpr Dialect SQLSERVER{yes, yes, no, is_left_bracket, is_right_bracket, no};

// ---------------------------------------------------------------- character classes

bool is_operator(char32_t c) { return c == U'*' || c == U'+' || c == U',' || c == U'-' || c == U'=' || c == U'^'; }

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return text::is_white_space(c);
}

char32_t next_char(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return text::decode_utf8(text, i);
}

// Finds the character that closes a bracket-quoted identifier. A search that finds one ends where
// the identifier's consumption ends, so the next search starts beyond it; a search that finds none
// is remembered, since nothing later can find one either. Every byte is therefore examined at most
// once per statement, however many brackets stay open.
class BracketCloser {
 public:
  static constexpr std::size_t NONE = std::string_view::npos;

  BracketCloser(std::string_view text, const Dialect& dialect) : text_(text), dialect_(dialect) {}

  // Byte offset just past the first closing character at or after byte `from`, or NONE; `from`
  // never goes back between calls.
  std::size_t end_of_close_from(std::size_t from) {
    if (none_left_) return NONE;
    std::size_t i = from;
    while (i < text_.size())
      if (dialect_.closes_bracket_identifier(next_char(text_, i))) return i;
    none_left_ = true;
    return NONE;
  }

 private:
  std::string_view text_;
  const Dialect& dialect_;
  bool none_left_ = false;  // no closing character after the last search's start
};

enum class State : std::uint8_t { Start, Word, Number, DoubleQuoted, SingleQuoted, EscapeString, Escape };

class Tokenizer {
 public:
  using Visit = bool (*)(void* context, std::size_t boundary);

  Tokenizer(std::string_view statement, const Dialect& dialect, Visit visit, void* context)
      : visit_(visit),
        context_(context),
        text_(statement),
        dialect_(dialect),
        doubled_single_quote_escapes_(dialect.doubled_single_quote_escapes()),
        doubled_double_quote_escapes_(dialect.doubled_double_quote_escapes()),
        backslash_escapes_(dialect.backslash_escapes()),
        has_escape_strings_(dialect.has_escape_strings()),
        closer_(statement, dialect) {}

  void run() {
    while (pos_ < text_.size() && !stopped_) {
      const char32_t c = next_char(text_, pos_);
      const bool follows_closing_quote = std::exchange(closed_string_, false);
      switch (state_) {
        case State::Start: start(c, follows_closing_quote); break;
        case State::Word: word(c); break;
        case State::Number: number(c); break;
        case State::DoubleQuoted:
          quoted(c, U'"', doubled_double_quote_escapes_, backslash_escapes_);
          break;
        case State::SingleQuoted:
          quoted(c, U'\'', doubled_single_quote_escapes_, backslash_escapes_);
          break;
        case State::EscapeString: quoted(c, U'\'', doubled_single_quote_escapes_, true); break;
        case State::Escape: state_ = string_state_; break;
      }
      ++index_;
    }
  }

 private:
  void boundary() {
    if (!visit_(context_, index_)) stopped_ = true;
  }

  void start(char32_t c, bool follows_closing_quote) {
    if (is_operator(c)) {
      boundary();
    } else if (c == U'"') {
      boundary();
      state_ = State::DoubleQuoted;
    } else if (c == U'\'') {
      boundary();
      state_ = State::SingleQuoted;
    } else if (dialect_.opens_bracket_identifier(c)) {
      boundary();
      consume_bracket_identifier();
      escape_string_ = false;
      state_ = State::Word;
    } else if (text::is_ascii_digit(c)) {
      boundary();
      state_ = State::Number;
    } else if (is_white_space(c)) {
      if (follows_closing_quote) boundary();
    } else {
      boundary();
      escape_string_ = has_escape_strings_ && (c == U'e' || c == U'E');
      state_ = State::Word;
    }
  }

  // After an opening bracket: everything up to and including the closing one belongs to the token;
  // without a closing one only the bracket itself is consumed.
  void consume_bracket_identifier() {
    const std::size_t end = closer_.end_of_close_from(pos_);
    if (end == BracketCloser::NONE) return;
    index_ += text::char_count(text_.substr(pos_, end - pos_));
    pos_ = end;
  }

  void word(char32_t c) {
    if (is_operator(c)) {
      boundary();
      state_ = State::Start;
    } else if (c == U'"') {
      boundary();
      state_ = State::DoubleQuoted;
    } else if (c == U'\'') {
      boundary();
      state_ = escape_string_ ? State::EscapeString : State::SingleQuoted;
    } else if (is_white_space(c)) {
      boundary();
      escape_string_ = false;
      state_ = State::Start;
    } else {
      escape_string_ = false;
    }
  }

  void number(char32_t c) {
    if (text::is_ascii_digit(c) || c == U'.') return;
    // The character that ends a number is a token of its own and is not looked at further.
    boundary();
    state_ = State::Start;
  }

  // Double-quoted, single-quoted and escape-string text differ only in their quote and escapes.
  void quoted(char32_t c, char32_t quote, bool doubled_quote_escapes, bool backslash_escapes) {
    if (backslash_escapes && c == U'\\') {
      enter_escape();
    } else if (c == quote) {
      if (doubled_quote_escapes && next_is(quote)) {
        enter_escape();
      } else {
        state_ = State::Start;
        closed_string_ = true;
      }
    }
  }

  bool next_is(char32_t ascii) const {
    return pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) == ascii;
  }

  void enter_escape() {
    string_state_ = state_;
    state_ = State::Escape;
  }

  const Visit visit_;
  void* const context_;
  bool stopped_ = false;
  std::string_view text_;
  const Dialect& dialect_;
  const bool doubled_single_quote_escapes_;
  const bool doubled_double_quote_escapes_;
  const bool backslash_escapes_;
  const bool has_escape_strings_;
  BracketCloser closer_;

  std::size_t pos_ = 0;    // byte offset of the next character
  std::size_t index_ = 0;  // character index of the current character
  State state_ = State::Start;
  State string_state_ = State::Start;  // the string state that entered Escape
  bool escape_string_ = false;         // the current word may open a Postgres escape string
  bool closed_string_ = false;         // the current character closed a quoted text
};

}  // namespace

DatabaseType database_type_from_code(std::uint32_t code) {
  return code >= 1 && code <= 6 ? static_cast<DatabaseType>(code) : DatabaseType::Unknown;
}

std::string_view database_type_name(DatabaseType db) {
  switch (db) {
    case DatabaseType::DB2: return "DB2";
    case DatabaseType::MySQL: return "MySQL";
    case DatabaseType::Oracle: return "Oracle";
    case DatabaseType::Postgres: return "Postgres";
    case DatabaseType::Sqlite: return "Sqlite";
    case DatabaseType::SqlServer: return "SqlServer";
    case DatabaseType::Unknown: break;
  }
  return "Unknown";
}

const Dialect& dialect_of(DatabaseType db) {
  switch (db) {
    case DatabaseType::MySQL: return MYSQL;
    case DatabaseType::Postgres: return POSTGRES;
    case DatabaseType::Sqlite: return SQLITE;
    case DatabaseType::SqlServer: return SQLSERVER;
    case DatabaseType::DB2:
    case DatabaseType::Oracle:
    case DatabaseType::Unknown: break;
  }
  return COMMON;
}

void for_each_boundary(std::string_view statement, DatabaseType db, bool (*visit)(void* context, std::size_t boundary),
                       void* context) {
  Tokenizer(statement, dialect_of(db), visit, context).run();
}

std::vector<std::size_t> tokenize(std::string_view statement, DatabaseType db) {
  std::vector<std::size_t> boundaries;
  boundaries.reserve(statement.size() / 8);  // about one token in eight bytes: few regrowths
  for_each_boundary(statement, db, [&boundaries](std::size_t boundary) {
    boundaries.push_back(boundary);
    return true;
  });
  return boundaries;
}

}  // namespace torvane::sql_injection
