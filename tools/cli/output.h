// How findings are shown: rows of a table for people, JSON lines for programs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillmar_cli {

struct FindingView {
  uint64_t rule;
  double score;
  uint64_t input_type;
  std::string where;  // which input: "query:id", "header:User-Agent", "json:$.a"...
  const std::string* value;
  std::vector<std::string> details;
};

std::string format_score(double score);

// The table's column header and one row (each ends with a newline).
std::string table_header();
std::string table_row(const FindingView& finding);

// One finding as a JSON object (file and request fields are added by the caller).
nlohmann::ordered_json finding_json(const FindingView& finding);

// JSON text safe for any terminal: everything outside printable ASCII is escaped.
std::string json_line(const nlohmann::ordered_json& value);

}  // namespace quillmar_cli
