/*
 * Renders findings for two readers: fixed-width table rows for people and one-line JSON records
 * for programs. table_header and table_row pad every column to the same widths, so the header
 * lines up with the rows, and each cell is escaped and cut to its width. finding_json builds the
 * per-finding object that callers extend with their own fields, and json_line serialises any
 * record as ASCII text ending in a newline.
 */
#include "output.h"

#include <cstdio>

#include "library.h"
#include "text.h"

namespace quillmar_cli {
namespace {

constexpr std::size_t RULE_WIDTH = 21;  // "nosql-injection-mongo"
constexpr std::size_t INPUT_WIDTH = 36;
constexpr std::size_t VALUE_WIDTH = 44;

// Each detail is escaped and joined with commas; an empty list gives "-", so the MATCHED column is
// never blank.
std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ",") + escape(text);
  return out.empty() ? "-" : out;
}

}  // namespace

// %g keeps six significant digits and drops trailing zeros: 90.0 prints as "90", 12.5 as "12.5".
std::string format_score(double score) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", score);
  return buffer;
}

std::string table_header() {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "  %5s  ", "SCORE");
  return buffer + pad("RULE", RULE_WIDTH) + "  " + pad("INPUT", INPUT_WIDTH) + "  " + pad("VALUE", VALUE_WIDTH) +
         "  MATCHED\n";
}

std::string table_row(const FindingView& finding) {
  char score[64];
  std::snprintf(score, sizeof score, "  %5s  ", format_score(finding.score).c_str());
  const std::string input = std::string(input_type_name(finding.input_type)) + " " + finding.where;
  return score + pad(rule_name(finding.rule), RULE_WIDTH) + "  " + pad(escape_cut(input, INPUT_WIDTH), INPUT_WIDTH) +
         "  " + pad(escape_cut(*finding.value, VALUE_WIDTH), VALUE_WIDTH) + "  " + join(finding.details) + "\n";
}

nlohmann::ordered_json finding_json(const FindingView& finding) {
  nlohmann::ordered_json out;
  out["rule"] = rule_name(finding.rule);
  out["score"] = finding.score;
  out["input_type"] = input_type_name(finding.input_type);
  out["input"] = finding.where;
  out["value"] = *finding.value;
  out["details"] = finding.details;
  return out;
}

std::string json_line(const nlohmann::ordered_json& value) {
  // ensure_ascii: control, format and non-ASCII characters all become \u escapes; invalid UTF-8
  // (which the command never produces) would be replaced rather than abort the output.
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace quillmar_cli
