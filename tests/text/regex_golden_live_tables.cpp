#include "regex_golden_live_tables.h"

namespace golden {

// A rule registers each of its pattern tables here when it lands, e.g.
//   {"sql_injection.signatures", patterns_of(torvane::sql_injection::SIGNATURES)},
//   {"sql_injection.patterns", {COLOUR_CODE, SQL_KEYWORDS, BOOLEAN_TAIL, BREAKOUT, ...}},
// with the table's name and pattern order as in tests/text/golden/patterns.json.
std::vector<LiveRegexTable> live_regex_tables() { return {}; }

}  // namespace golden
