/*
 * Runs one injection check through the library and reports it. run_sink turns the input, given
 * either as text or as a character position and length, into character indexes, checks that they
 * fit the library's 32-bit parameters and lie inside the statement, then calls the SQL or the
 * command check; for commands it also asks about dangerous paths and chained commands. The verdict
 * is written as one JSON line or as a text report whose underlined excerpt comes from marked. The
 * library's result is freed before anything is printed.
 */
#include "sink.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "library.h"
#include "output.h"
#include "text.h"

namespace quillmar_cli {
namespace {

// Statements longer than this are shown as a window around the input.
constexpr std::size_t SHOWN_CONTEXT = 40;

// Every error path returns 2 through here, which keeps errors apart from the 0 and 1 verdicts of
// run_sink.
int fail(const std::string& message) {
  std::fprintf(stderr, "quillmar: %s\n", message.c_str());
  return 2;
}

// The statement with the input underlined: '~' under the input, '^' under the token boundary that
// lies inside it, '|' under the start of the input's first token when that lies before the input.
std::string marked(const std::string& statement, uint64_t start, uint64_t end, const SqliSinkResult* result) {
  // Characters of the statement, each with its escaped form.
  std::vector<std::string> shown;
  // Groups each lead byte with the continuation bytes after it, so shown holds one entry per
  // character as count_chars counts them, and the library's character indexes can index it
  // directly.
  for (std::size_t i = 0; i < statement.size();) {
    std::size_t n = 1;
    while (i + n < statement.size() && (static_cast<unsigned char>(statement[i + n]) & 0xC0) == 0x80) ++n;
    shown.push_back(escape(std::string_view(statement).substr(i, n)));
    i += n;
  }
  // The window starts 40 characters before the earlier of the input start and its first token's
  // start, and ends 40 after the input; with start 100 and no result, lo is 60.
  const uint64_t first = result ? std::min<uint64_t>(result->input_boundary_index, start) : start;
  const std::size_t lo = first > SHOWN_CONTEXT ? first - SHOWN_CONTEXT : 0;
  const std::size_t hi = std::min<std::size_t>(shown.size(), end + SHOWN_CONTEXT);
  std::string text = "  ", marks = "  ";
  // The space under the leading ellipsis keeps each mark below its own character.
  if (lo > 0) {
    text += "…";
    marks += " ";
  }
  for (std::size_t i = lo; i < hi; ++i) {
    const std::size_t width = count_chars(shown[i]);
    char mark = ' ';
    // When indexes coincide, '^' wins over '~' and '~' wins over '|'.
    if (result && i == result->boundary_overrun_index)
      mark = '^';
    else if (i >= start && i < end)
      mark = '~';
    else if (result && i == result->input_boundary_index)
      mark = '|';
    text += shown[i];
    // An escaped character can be wider than one column (a newline is shown as backslash and n),
    // so '~' fills the whole width while '^' and '|' take only its first column; an input covering
    // that newline gets two tildes.
    marks += std::string(1, mark) + std::string(width - 1, mark == '^' || mark == '|' ? ' ' : mark);
  }
  if (hi < shown.size()) text += "…";
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();
  return text + "\n" + marks + "\n";
}

}  // namespace

int run_sink(const SinkRequest& request) {
  const std::string& statement = request.statement;
  // c_str hands the library a NUL-terminated string, so an embedded NUL would end the statement
  // early.
  if (statement.find('\0') != std::string::npos)
    return fail("the statement holds a NUL byte, which cannot cross the C interface");
  uint64_t start, length;
  if (request.input) {
    const std::size_t at = statement.find(*request.input);
    // An empty input is rejected because find of an empty string matches at 0.
    if (request.input->empty() || at == std::string::npos)
      return fail("the input text does not occur in the statement");
    // The byte offset becomes a character index: in "é=1" the input "1" is at byte 3 but at
    // character 2.
    start = count_chars(std::string_view(statement).substr(0, at));
    length = count_chars(*request.input);
  } else {
    start = *request.at;
    length = *request.length;
  }
  const std::size_t chars = count_chars(statement);
  constexpr uint64_t limit = std::numeric_limits<uint32_t>::max();
  // The library takes 32-bit values, and with both at most 2^32-1 the sum below cannot overflow.
  if (start > limit || length > limit) return fail("the input position and length must fit in 32 bits");
  // For a 10-character statement, start 8 with length 3 gives end 11 and is rejected; an end equal
  // to chars is allowed.
  if (start + length > chars)
    return fail("the input (characters " + std::to_string(start) + " to " + std::to_string(start + length) +
                ") lies outside the statement, which has " + std::to_string(chars) + " characters");

  // After a successful call, a non-null result means the input crosses a token boundary and null
  // means it stays within one token.
  SqliSinkResult* result = nullptr;
  const int32_t status =
      request.sql ? lib().check_sql_injection_query(static_cast<uint32_t>(start), static_cast<uint32_t>(length),
                                                    request.db_type, statement.c_str(), &result)
                  : lib().check_cmd_injection_query(static_cast<uint32_t>(start), static_cast<uint32_t>(length),
                                                    statement.c_str(), &result);
  if (status != 0) return fail("the library rejected the statement: " + escape(last_error()));
  const uint64_t end = start + length;
  std::optional<bool> dangerous_path;
  std::optional<int64_t> chained;
  if (!request.sql) {
    dangerous_path = lib().does_command_contain_dangerous_path(statement.c_str());
    // A negative index means no chained command, as the text report below shows.
    chained = lib().get_index_of_chained_command(statement.c_str());
  }

  std::string out;
  if (request.jsonl) {
    nlohmann::ordered_json record;
    record["record"] = request.sql ? "sql" : "command";
    if (request.sql) record["dialect"] = request.dialect_name;
    record["start_index"] = start;
    record["end_index"] = end;
    record["injection"] = result != nullptr;
    if (result) {
      record["boundary_overrun_index"] = result->boundary_overrun_index;
      record["input_boundary_index"] = result->input_boundary_index;
    }
    if (dangerous_path) record["dangerous_path"] = *dangerous_path;
    if (chained) record["chained_command_index"] = *chained;
    out = json_line(record);
  } else {
    out = request.sql ? "SQL statement (" + request.dialect_name + ")" : std::string("command");
    out += ", input at characters " + std::to_string(start) + " to " + std::to_string(end) + ":\n";
    out += marked(statement, start, end, result);
    if (result)
      out += "injection: the input reaches across a token boundary at character " +
             std::to_string(result->boundary_overrun_index) + " (its first token begins at " +
             std::to_string(result->input_boundary_index) + ")\n";
    else
      out += "safe: the input stays within one token\n";
    if (dangerous_path) out += std::string("names a dangerous system path: ") + (*dangerous_path ? "yes" : "no") + "\n";
    if (chained)
      out += "chained command: " + (*chained >= 0 ? "begins at character " + std::to_string(*chained) : "none") + "\n";
  }
  // The verdict is taken before the result is freed; out already holds every field it needed.
  const bool injection = result != nullptr;
  lib().free_check_query_sink_result(result);
  std::fputs(out.c_str(), stdout);
  return injection ? 1 : 0;
}

}  // namespace quillmar_cli
