/*
 * Checks the reflected-XSS matcher by building a ReflectedXssConfig from small constexpr
 * definition tables and matching texts against it. The run helper turns each text into the
 * AsciiSet that match takes alongside the config and text, so prerequisites are judged on the
 * input's characters. The tests cover how occurrence scores add up and set each finding's kind,
 * the order of keyword-free and keyword-owned definitions, character prerequisites, and how
 * keywords shared by several definitions are numbered.
 */
#include <gtest/gtest.h>

#include "core/evaluation/rules/reflected_xss/matcher.h"
#include "core/evaluation/rules/reflected_xss/reflected_xss.h"

namespace torvane::reflected_xss {
namespace {

// Match functions that score every occurrence alike.
float scores_50(std::string_view, MatchText&, std::size_t, std::size_t) { return 50.0f; }
// A 5 never reaches the total alone; in a set that qualifies it comes back with kind 0, while a 50
// comes back with kind 2.
float scores_5(std::string_view, MatchText&, std::size_t, std::size_t) { return 5.0f; }
// Negative occurrences are not matches: they are neither reported nor subtracted from the running
// total.
float scores_minus(std::string_view, MatchText&, std::size_t, std::size_t) { return -90.0f; }

constexpr std::string_view HALF[] = {"half"};
constexpr std::string_view TINY[] = {"tiny"};
constexpr std::string_view NEGATIVE[] = {"neg"};
constexpr std::string_view AFTER[] = {"key"};
constexpr std::string_view ANYWHERE[] = {"any"};
// Shares its keywords with HALF and AFTER, so each of the two keywords ends up with two owning
// definitions.
constexpr std::string_view SHARED[] = {"half", "key"};

using enum MatchMethod;

// Builds a new config on each call, and a character set from every byte of the text, which is what
// the prerequisites are judged on.
std::optional<Matches> run(std::span<const XssDefinition> table, std::string_view text) {
  const ReflectedXssConfig config(table);
  AsciiSet chars;
  for (const char c : text) chars.add(static_cast<unsigned char>(c));
  return match(config, text, chars);
}

TEST(XssMatcher, ScoresAddUpToNinetyAndKindsFollowTheScores) {
  constexpr XssDefinition table[] = {
      {MatchFunction, 0, {}, scores_50, "HALF", {}, {}, HALF},
      {MatchFunction, 0, {}, scores_5, "TINY", {}, {}, TINY},
      {MatchFunction, 0, {}, scores_minus, "NEG", {}, {}, NEGATIVE},
  };
  EXPECT_EQ(run(table, "half"), std::nullopt);  // 50 alone is not enough: the findings are dropped
  // 50 + 5 + 50 = 105 reaches 90; if NEG's -90 had been counted, the total would be 15 and nothing
  // would be reported.
  EXPECT_EQ(run(table, "half tiny neg half"), (Matches{{"HALF", 2}, {"TINY", 0}, {"HALF", 2}}));
  EXPECT_EQ(run(table, "half half half"), (Matches{{"HALF", 2}, {"HALF", 2}}));  // stops at 100
  EXPECT_EQ(run(table, "neg neg neg"), std::nullopt);                            // a score of 0 or less is no match
}

TEST(XssMatcher, PhasesAndMethods) {
  constexpr XssDefinition table[] = {
      {PatternAfterKeyword, 40, "^=", nullptr, "AFTER", {}, {}, AFTER},
      {PatternAnywhere, 30, "zz", nullptr, "ANYWHERE-WITH-KEYWORD", {}, {}, ANYWHERE},
      {KeywordAlone, 30, {}, nullptr, "ALONE", {}, {}, {}},
      {PatternAnywhere, 20, "\\d", nullptr, "DIGIT", U"0", {}, {}},
  };
  // Phase 1 (no keywords, table order) before phase 2 (occurrences from left to right).
  EXPECT_EQ(run(table, "key=1 key=2"), (Matches{{"ALONE", 2}, {"AFTER", 2}, {"AFTER", 2}}));
  // DIGIT requires '0' in the input, so it joins here but not for key=1 key=2, whose 30 + 40 + 40
  // is enough without it; here the total is 30 + 20 + 40 = 90.
  EXPECT_EQ(run(table, "0 key="), (Matches{{"ALONE", 2}, {"DIGIT", 2}, {"AFTER", 2}}));
  EXPECT_EQ(run(table, "key= key"), std::nullopt);  // 70: the pattern after the second is not matched
  // A keyword-owned pattern is searched over the whole text, at each occurrence.
  EXPECT_EQ(run(table, "any zz any"),
            (Matches{{"ALONE", 2}, {"ANYWHERE-WITH-KEYWORD", 2}, {"ANYWHERE-WITH-KEYWORD", 2}}));
}

TEST(XssMatcher, PrerequisitesAreJudgedOnTheInputCharacters) {
  constexpr XssDefinition table[] = {
      {KeywordAlone, 90, {}, nullptr, "ALL", U"ab", {}, {}},
      {KeywordAlone, 90, {}, nullptr, "BEYOND-ASCII", U"a\u00e9", {}, {}},
      {KeywordAlone, 90, {}, nullptr, "ANY", {}, U"\u00e9xy", {}},
      {KeywordAlone, 90, {}, nullptr, "NO-ASCII-ANY", {}, U"\u00e9", {}},
      {KeywordAlone, 90, {}, nullptr, "EMPTY-ANY", {}, U"", {}},
  };
  const ReflectedXssConfig config(table);
  const auto with = [&](std::string_view chars) {
    AsciiSet set;
    for (const char c : chars) set.add(static_cast<unsigned char>(c));
    std::string names;
    for (const CompiledXssDefinition& d : config.definitions)
      if (d.prerequisites_met(set)) names += std::string(d.definition().name) + " ";
    return names;
  };
  // BEYOND-ASCII and NO-ASCII-ANY depend on a non-ASCII character and are never met, and
  // EMPTY-ANY's empty any-of set has nothing to find.
  EXPECT_EQ(with("ab"), "ALL ");
  EXPECT_EQ(with("a"), "");
  EXPECT_EQ(with("aby"), "ALL ANY ");
  EXPECT_EQ(with("y"), "ANY ");
}

TEST(XssMatcher, KeywordNumbersFollowFirstAppearance) {
  constexpr XssDefinition table[] = {
      {MatchFunction, 0, {}, scores_50, "FIRST", {}, {}, SHARED},
      {MatchFunction, 0, {}, scores_50, "SECOND", {}, {}, AFTER},
      {MatchFunction, 0, {}, scores_50, "THIRD", {}, {}, HALF},
  };
  const ReflectedXssConfig config(table);
  // Keywords are numbered by first appearance across the table: FIRST's list makes "half" 0 and
  // "key" 1, and THIRD's "half" adds no new entry.
  EXPECT_EQ(config.keywords.texts, (std::vector<std::string_view>{"half", "key"}));
  // For each keyword, the indices of the definitions that own it: "half" belongs to FIRST and
  // THIRD, "key" to FIRST and SECOND.
  EXPECT_EQ(config.keywords.definitions, (std::vector<std::vector<std::uint32_t>>{{0, 2}, {0, 1}}));
  // Both owners of one occurrence, in definition order.
  EXPECT_EQ(run(table, "key"), (Matches{{"FIRST", 2}, {"SECOND", 2}}));
}

}  // namespace
}  // namespace torvane::reflected_xss
