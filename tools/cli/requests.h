// Requests read from a scanned file, split into the typed inputs an agent would hand the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar_cli {

// One input of a request: its input type code, where it was found (a parameter's key, a header's
// name, a JSON path...), its text (valid UTF-8) and, for header values, the header name.
struct Input {
  uint64_t type;
  std::string where;
  std::string value;
  std::string header_name;
};

struct Request {
  std::size_t line = 0;
  std::string label;   // "METHOD path" as shown in reports
  std::string method;  // empty when the request names none
  std::vector<Input> inputs;
};

enum class Format { Requests, AccessLog };

// Parses one line of a file of requests (a JSON object per line). On a malformed line returns
// nothing and sets error to a one-line reason.
std::optional<Request> parse_request_line(std::string_view line, std::string& error);

// Parses one line of a web server access log in the common or combined format.
std::optional<Request> parse_access_log_line(std::string_view line, std::string& error);

}  // namespace quillmar_cli
