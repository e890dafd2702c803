#include "regex_golden_live_tables.h"

#include "core/evaluation/rules/mongo/mongo.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"
#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"
#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

namespace golden {

// Each rule registers its pattern tables here, with the table's name and pattern order as in
// tests/text/golden/patterns.json.
std::vector<LiveRegexTable> live_regex_tables() {
  return {
      {"sql_injection.signatures", patterns_of(torvane::sql_injection::signature_table())},
      {"sql_injection.patterns", torvane::sql_injection::rule_patterns()},
      {"ssjs_injection.signatures", patterns_of(torvane::ssjs_injection::signature_table())},
      {"mongo.signatures", patterns_of(torvane::mongo::signature_table())},
      {"unsafe_file_upload.signatures", patterns_of(torvane::unsafe_file_upload::signature_table())},
  };
}

}  // namespace golden
