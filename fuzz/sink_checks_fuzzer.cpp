// Both sink checks with any statement and any indices: the answer is the first boundary strictly
// inside the input, walked over the whole list of boundaries, and the record holds it.
//
// Bytes: flags (bit 0: raw 32-bit indices), input_index (u32), input_len (u32), db_type (u32),
// then the statement up to a NUL.
#include <optional>
#include <vector>

#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"
#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"
#include "core/evaluation/rules/sql_injection/tokenizer.h"
#include "fuzz/fuzz_support.h"

namespace {

// Boundaries ascend. The answer is the first one strictly between start and end, with the boundary
// before it, or 0 when there is none. For {0,4,9}, start 2 and end 6, 4 is inside, so the result
// is {2,6,4,0}.
std::optional<SqliSinkResult> walk(const std::vector<std::size_t>& boundaries, std::uint64_t start, std::uint64_t end) {
  std::uint64_t previous = 0;
  for (const std::size_t b : boundaries) {
    // Past this point every later boundary lies beyond end, so the break only shortens the walk.
    if (previous > end) break;
    if (start < b && b < end) return SqliSinkResult{start, end, b, previous};
    previous = b;
  }
  return std::nullopt;
}

void expect(const SqliSinkResult* record, const std::optional<SqliSinkResult>& expected) {
  // A record must exist exactly when the walk finds one, and its four fields must match.
  fuzz::check((record != nullptr) == expected.has_value(), "sink answer differs from the walk");
  if (record == nullptr) return;
  fuzz::check(record->start_index == expected->start_index && record->end_index == expected->end_index &&
                  record->boundary_overrun_index == expected->boundary_overrun_index &&
                  record->input_boundary_index == expected->input_boundary_index,
              "sink record differs from the walk");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  std::uint32_t index = in.u32(), len = in.u32();
  const std::uint32_t db = in.u32();
  const std::string text = in.text();
  if ((flags & 1) == 0) {
    // Without the raw bit, index and len fall in 0 to size+1, so they often land inside or just
    // past the text.
    index %= text.size() + 2;
    len %= text.size() + 2;
  }

  SqliSinkResult* sql = nullptr;
  CmdiSinkResult* cmd = nullptr;
  const int32_t sql_status = check_sql_injection_query(index, len, db, text.c_str(), &sql);
  const int32_t cmd_status = check_cmd_injection_query(index, len, text.c_str(), &cmd);
  if (!fuzz::valid_utf8(text)) {
    fuzz::check(sql_status == -1 && cmd_status == -1, "invalid UTF-8 accepted");
    // Only the last error is left to read, the one from the command check.
    fuzz::check(fuzz::take_last_error().starts_with("Failed to convert cmd_text string: "), "cmd failure message");
    return 0;
  }
  fuzz::check(sql_status == 0 && cmd_status == 0, "a sink check failed");
  fuzz::expect_no_failure();
  // end is summed in 64 bits, so two 32-bit values cannot wrap.
  const std::uint64_t start = index, end = std::uint64_t{index} + len;

  using namespace torvane;
  const auto dialect = sql_injection::database_type_from_code(db);
  expect(sql, walk(sql_injection::tokenize(text, dialect), start, end));
  std::optional<SqliSinkResult> shell = walk(cmd_injection::tokenize_bash(text), start, end);
  // The command answer is the Bash walk, or the Windows shell walk when Bash finds nothing.
  if (!shell) shell = walk(cmd_injection::tokenize_windows_shell(text), start, end);
  expect(cmd, shell);
  free_check_query_sink_result(sql);
  free_check_query_sink_result(cmd);
  return 0;
}
