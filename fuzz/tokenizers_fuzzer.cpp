// The SQL tokenizer in every dialect and both shell tokenizers, on any bytes that are UTF-8:
// boundaries ascend strictly, start at 0, lie inside the text, and the visiting form gives the same
// list (and stops where it is told to).
#include <vector>

#include "core/evaluation/rules/cmd_injection/bash_tokenizer.h"
#include "core/evaluation/rules/cmd_injection/windows_shell_tokenizer.h"
#include "core/evaluation/rules/sql_injection/tokenizer.h"
#include "fuzz/fuzz_support.h"

namespace {

template <typename ForEach>
void check_boundaries(const std::vector<std::size_t>& boundaries, std::size_t chars, ForEach&& for_each) {
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    fuzz::check(boundaries[i] < chars, "boundary past the text");
    if (i > 0) fuzz::check(boundaries[i] > boundaries[i - 1], "boundaries do not ascend");
  }
  std::vector<std::size_t> visited;
  for_each([&](std::size_t b) {
    visited.push_back(b);
    return true;
  });
  fuzz::check(visited == boundaries, "visiting gives other boundaries");
  const std::size_t stop = boundaries.size() / 2;
  visited.clear();
  for_each([&](std::size_t b) {
    visited.push_back(b);
    return visited.size() <= stop;
  });
  fuzz::check(visited.size() == std::min(stop + 1, boundaries.size()), "visiting went on after a stop");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::valid_utf8(text)) return 0;
  const std::size_t chars = torvane::text::char_count(text);
  using namespace torvane;
  for (std::uint32_t code = 0; code <= 6; ++code) {
    const auto db = sql_injection::database_type_from_code(code);
    check_boundaries(sql_injection::tokenize(text, db), chars,
                     [&](auto visit) { sql_injection::for_each_boundary(text, db, visit); });
  }
  check_boundaries(cmd_injection::tokenize_bash(text), chars,
                   [&](auto visit) { cmd_injection::for_each_bash_boundary(text, visit); });
  check_boundaries(cmd_injection::tokenize_windows_shell(text), chars,
                   [&](auto visit) { cmd_injection::for_each_windows_shell_boundary(text, visit); });
  return 0;
}
