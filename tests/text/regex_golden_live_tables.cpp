#include "regex_golden_live_tables.h"

#include "core/evaluation/rules/sql_injection/sql_injection.h"

namespace golden {

// Each rule registers its pattern tables here, with the table's name and pattern order as in
// tests/text/golden/patterns.json.
std::vector<LiveRegexTable> live_regex_tables() {
  return {
      {"sql_injection.signatures", patterns_of(torvane::sql_injection::signature_table())},
      {"sql_injection.patterns", torvane::sql_injection::rule_patterns()},
  };
}

}  // namespace golden
