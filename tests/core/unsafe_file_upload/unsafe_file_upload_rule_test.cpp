/*
 * Tests the unsafe-file-upload rule on multipart file names, passed with a fixed input-type code.
 * UFU-1 matches names ending in listed extensions, whatever their case. UFU-2 also matches with
 * text after it, as in WEB.XML.bak, and both can match one name. A match carries kind 3 and scores
 * 90, and the configuration is checked before any length test.
 */
#include <gtest/gtest.h>

#include "../rule_evaluation.h"
#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

namespace torvane::unsafe_file_upload {
namespace {

using testing::evaluate_rule;
using testing::match_texts;
using Texts = std::vector<std::string_view>;

// Input-type code handed to evaluate_rule for every name in these tests.
constexpr std::uint8_t MULTIPART_NAME = 12;

std::optional<Matches> evaluate(std::string_view s, const RuleConfig* config = nullptr) {
  return evaluate_rule(rule(), s, MULTIPART_NAME, config);
}

TEST(UnsafeFileUploadRule, Signatures) {
  struct Case {
    std::string_view input;
    Texts expected;
  };
  const Case cases[] = {
      {"shell.php", {"UFU-1"}},
      {"SHELL.PHP", {"UFU-1"}},
      {"a.js", {"UFU-1"}},
      {".js", {"UFU-1"}},  // 3 bytes: the minimum
      {"x.$data", {"UFU-1"}},
      {"report.templates_compiled", {"UFU-1"}},
      {std::string_view("shell.php\0.jpg", 14), {"UFU-1"}},  // a NUL ends the name for the check
      {"shell.php.jpg", {}},
      {"shell.phpx", {}},
      {"photo.jpg", {}},
      {"web.xml", {"UFU-2"}},
      {"a.php.rar", {"UFU-2"}},
      {"WEB.XML.bak", {"UFU-2"}},
      {"x.web.xml.js", {"UFU-1", "UFU-2"}},
      {"js", {}},
      {"ab", {}},
  };
  // Two-byte names never match, while the three-byte ".js" does.
  for (const Case& c : cases) EXPECT_EQ(match_texts(evaluate(c.input)), c.expected) << c.input;
  const auto matches = evaluate("shell.php");
  EXPECT_EQ(matches, (Matches{{"UFU-1", 3}}));
  EXPECT_EQ(rule().score(*matches), 90.0);
}

TEST(UnsafeFileUploadRule, NoGateBeforeTheConfiguration) {
  const EmptyRuleConfig other;
  // Both 2 and 3 bytes throw, so the configuration is refused before the length is looked at.
  EXPECT_THROW(evaluate("ab", &other), Failure);
  EXPECT_THROW(evaluate("abc", &other), Failure);
}

}  // namespace
}  // namespace torvane::unsafe_file_upload
