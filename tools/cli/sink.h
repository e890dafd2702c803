// quillmar sql / quillmar cmd: the sink checks, with the statement shown and the input marked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmar_cli {

struct SinkRequest {
  bool sql = true;       // false: a shell command
  uint32_t db_type = 0;  // SQL dialect code (0: the common dialect)
  std::string dialect_name;
  std::string statement;
  std::optional<std::string> input;    // the input's text (its first occurrence is used)
  std::optional<uint64_t> at, length;  // or its position, in characters
  bool jsonl = false;
};

// Returns the exit status: 0 when the input stays within one token, 1 when it reaches across a
// token boundary, 2 on an error (reported on stderr).
int run_sink(const SinkRequest& request);

}  // namespace quillmar_cli
