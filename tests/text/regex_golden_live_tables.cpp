/*
 * Gathers the regex tables that the rule modules define, each paired with its table name in
 * patterns.json and its patterns in table order. Signature tables are reduced to their pattern
 * strings by patterns_of. Other entries take a list of patterns directly, wrap a single pattern in
 * a one-element list, or copy a range element by element.
 */
#include "regex_golden_live_tables.h"

#include "core/evaluation/rules/cmd_injection/cmd_injection.h"
#include "core/evaluation/rules/cmd_injection/semantic_dangerous_path.h"
#include "core/evaluation/rules/cmd_injection/worth_watching.h"
#include "core/evaluation/rules/mongo/mongo.h"
#include "core/evaluation/rules/path_traversal/path_traversal.h"
#include "core/evaluation/rules/reflected_xss/match_functions/js_context.h"
#include "core/evaluation/rules/reflected_xss/match_functions/match_functions.h"
#include "core/evaluation/rules/reflected_xss/reflected_xss.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"
#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"
#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

namespace golden {

// Each rule registers its pattern tables here, with the table's name and pattern order as in
// tests/text/golden/patterns.json.
std::vector<LiveRegexTable> live_regex_tables() {
  // LiveTablesAreExactlyTheTestedTables asserts that each name here exists in patterns.json with
  // equal patterns in equal order, so renaming or reordering here needs the same change there. The
  // dangerous_path range takes begin() and end() from two calls, which relies on both calls
  // yielding the same sequence.
  return {
      {"sql_injection.signatures", patterns_of(torvane::sql_injection::signature_table())},
      {"sql_injection.patterns", torvane::sql_injection::rule_patterns()},
      {"ssjs_injection.signatures", patterns_of(torvane::ssjs_injection::signature_table())},
      {"mongo.signatures", patterns_of(torvane::mongo::signature_table())},
      {"unsafe_file_upload.signatures", patterns_of(torvane::unsafe_file_upload::signature_table())},
      {"reflected_xss.definitions", torvane::reflected_xss::definition_patterns()},
      {"reflected_xss.js_context", torvane::reflected_xss::js_context_patterns()},
      {"reflected_xss.js_object", torvane::reflected_xss::js_object_patterns()},
      {"cmd_injection.signatures", patterns_of(torvane::cmd_injection::signature_table())},
      {"cmd_injection.worth_watching", {torvane::cmd_injection::worth_watching_pattern()}},
      {"cmd_injection.dangerous_path",
       {torvane::cmd_injection::dangerous_path_patterns().begin(),
        torvane::cmd_injection::dangerous_path_patterns().end()}},
      {"path_traversal.signatures", patterns_of(torvane::path_traversal::signature_table())},
  };
}

}  // namespace golden
