// The pattern tables that live in the rules' sources. The golden test checks that each of them is
// present, pattern for pattern and in order, in tests/text/golden/patterns.json, so the goldens
// always prove the tables the library actually runs.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/evaluation/rules/signatures.h"

namespace golden {

struct LiveRegexTable {
  std::string_view name;  // the table's name in patterns.json, e.g. "sql_injection.signatures"
  std::vector<std::string_view> patterns;
};

inline std::vector<std::string_view> patterns_of(std::span<const torvane::StaticSignature> table) {
  std::vector<std::string_view> patterns;
  for (const auto& signature : table) patterns.push_back(signature.pattern);
  return patterns;
}

std::vector<LiveRegexTable> live_regex_tables();

}  // namespace golden
