/*
 * Checks CompiledSignatures and match_signatures. Each StaticSignature holds a pattern, a minimum
 * length in bytes, optional excluded input types and optional all-of or any-of character
 * prerequisites. Compiling a table and matching a text against it gives the identifier and kind of
 * each passing signature in table order, or nothing at all. The AsciiSet is passed separately, so
 * it can describe the whole input while the text is only a window of it. The passes function
 * restates the rules one signature at a time, and a randomized test checks that the compiled list
 * agrees with it.
 */
#include "core/evaluation/rules/signatures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>

#include "base/failure.h"
#include "text/regex.h"

namespace torvane {
namespace {

constexpr std::array<std::uint8_t, 1> HEADER_VALUE = {4};
constexpr std::array<std::uint8_t, 1> NO_TYPE = {0};
constexpr std::array<std::uint8_t, 2> URI_PATH_AND_NO_TYPE = {10, 0};
constexpr std::array<std::uint8_t, 1> URI_PATH = {10};

// Kind 2, no exclusions and no prerequisites, so a test sets only the field it is about.
StaticSignature signature(std::string_view identifier, std::string_view pattern, std::uint64_t min_length = 0) {
  return StaticSignature{identifier, pattern, min_length, std::nullopt, std::nullopt, std::nullopt, 2, 0};
}

// Bytes of 128 and above are left out, so the set holds only the ASCII characters of the text.
AsciiSet ascii_of(std::string_view text) {
  AsciiSet set;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 128) set.add(static_cast<unsigned char>(c));
  return set;
}

std::optional<Matches> match(const CompiledSignatures& list, std::string_view text, std::uint8_t type = 9) {
  return match_signatures(list, text, ascii_of(text), type);
}

Matches just(std::initializer_list<std::string_view> identifiers, std::uint8_t kind = 2) {
  Matches matches;
  for (const auto id : identifiers) matches.push_back({id, kind});
  return matches;
}

TEST(Signatures, MinimumLengthIsInBytes) {
  const StaticSignature table[] = {signature("A", "a", 4)};
  const CompiledSignatures list(table);
  EXPECT_EQ(match(list, "aaa"), std::nullopt);
  EXPECT_EQ(match(list, "aaaa"), just({"A"}));
  EXPECT_EQ(match(list, "\u00e9a"), std::nullopt);  // 3 bytes
  EXPECT_EQ(match(list, "\u00e9aa"), just({"A"}));  // 4 bytes, 3 characters
}

TEST(Signatures, CharacterPrerequisites) {
  StaticSignature all_non_ascii = signature("ALL-NON-ASCII", "a");
  all_non_ascii.all_of = U"a\u00e9";
  StaticSignature all_empty = signature("ALL-EMPTY", "a");
  all_empty.all_of = U"";
  StaticSignature any_non_ascii = signature("ANY-NON-ASCII", "a");
  any_non_ascii.any_of = U"\u00e9\u212a";
  StaticSignature any_empty = signature("ANY-EMPTY", "a");
  any_empty.any_of = U"";
  StaticSignature any_mixed = signature("ANY-MIXED", "a");
  any_mixed.any_of = U"\u00e9;\u212a";
  StaticSignature all_ascii = signature("ALL-ASCII", "a");
  all_ascii.all_of = U"a;";
  const StaticSignature table[] = {all_non_ascii, all_empty, any_non_ascii, any_empty, any_mixed, all_ascii};
  const CompiledSignatures list(table);
  // ALL-EMPTY passes because an empty all-of asks for nothing; ANY-MIXED passes through its ';';
  // the signatures whose only characters are non-ASCII never pass, even when those characters are
  // in the text.
  EXPECT_EQ(match(list, "a;\u00e9\u212a"), just({"ALL-EMPTY", "ANY-MIXED", "ALL-ASCII"}));
  EXPECT_EQ(match(list, "a\u00e9"), just({"ALL-EMPTY"}));
}

// The prerequisites read the whole input's characters, even when the text is a window of it.
TEST(Signatures, PrerequisitesAreJudgedOnTheWholeInput) {
  StaticSignature quoted = signature("QUOTED", "union");
  quoted.any_of = U"'\"";
  const StaticSignature table[] = {quoted};
  const CompiledSignatures list(table);
  const std::string_view input = "x' union";
  const std::string_view window = input.substr(3);
  // The window "union" has no quote, so only the set built from the whole input lets QUOTED pass.
  EXPECT_EQ(match_signatures(list, window, ascii_of(input), 9), just({"QUOTED"}));
  EXPECT_EQ(match_signatures(list, window, ascii_of(window), 9), std::nullopt);
}

TEST(Signatures, ExcludedInputTypes) {
  StaticSignature header = signature("NOT-HEADER", "a");
  header.excluded_input_types = HEADER_VALUE;
  StaticSignature no_type = signature("NOT-ZERO", "a");
  no_type.excluded_input_types = NO_TYPE;
  StaticSignature uri = signature("NOT-URI", "a");
  uri.excluded_input_types = URI_PATH;
  StaticSignature uri_and_zero = signature("NOT-URI-OR-ZERO", "a");
  uri_and_zero.excluded_input_types = URI_PATH_AND_NO_TYPE;
  const StaticSignature table[] = {header, no_type, uri, uri_and_zero};
  const CompiledSignatures list(table);
  // Without an input type, an exclusion of 4 or 0 (none of the bits 1, 2, 8) passes the signature
  // over; one of 10 alone does not.
  EXPECT_EQ(match(list, "a", 0), just({"NOT-URI"}));
  // With type 4 only the header exclusion applies; with type 10 the two exclusions listing 10
  // apply; type 9 is excluded by none.
  EXPECT_EQ(match(list, "a", 4), just({"NOT-ZERO", "NOT-URI", "NOT-URI-OR-ZERO"}));
  EXPECT_EQ(match(list, "a", 10), just({"NOT-HEADER", "NOT-ZERO"}));
  EXPECT_EQ(match(list, "a", 9), just({"NOT-HEADER", "NOT-ZERO", "NOT-URI", "NOT-URI-OR-ZERO"}));
}

TEST(Signatures, MatchesComeInTableOrderEachOnceWithTheirKind) {
  StaticSignature second = signature("SECOND", "b+");
  second.kind = 3;
  second.flag = 1;
  const StaticSignature table[] = {signature("FIRST", "a"), second, signature("THIRD", "c"),
                                   signature("FOURTH", "a|b")};
  const CompiledSignatures list(table);
  // Each signature appears once however often it matches ("a" matches three times), SECOND keeps
  // its kind 3, and THIRD is left out.
  EXPECT_EQ(match(list, "bbb aaa"), (Matches{{"FIRST", 2}, {"SECOND", 3}, {"FOURTH", 2}}));
  EXPECT_EQ(match(list, "xyz"), std::nullopt);  // nothing, not an empty list
}

// The regex library's classes are Unicode-aware: é counts as a word character, so there is no \b
// before "select", while an Arabic-Indic digit matches \d and an ideographic space matches \s.
TEST(Signatures, PatternsUseTheLibraryDialect) {
  const StaticSignature table[] = {signature("WORD", "\\bselect\\b"), signature("CLASS", "\\d\\s")};
  const CompiledSignatures list(table);
  EXPECT_EQ(match(list, "-select-"), just({"WORD"}));
  EXPECT_EQ(match(list, "\u00e9select"), std::nullopt);
  EXPECT_EQ(match(list, "\u0663\u3000"), just({"CLASS"}));
}

TEST(Signatures, CompilingFailsOnTheFirstBadPattern) {
  const StaticSignature bad[] = {signature("GOOD", "a"), signature("BAD", "(")};
  EXPECT_THROW(CompiledSignatures{bad}, Failure);
  const StaticSignature boundary[] = {signature("MIDDLE", "a\\bb")};
  // A \b between two word characters can never match, and a table containing one is refused when
  // it is compiled.
  EXPECT_THROW(CompiledSignatures{boundary}, Failure);
  std::vector<StaticSignature> too_many(CompiledSignatures::MAX_SIGNATURES + 1, signature("A", "a"));
  EXPECT_THROW(CompiledSignatures{too_many}, Failure);
}

// The definition, one signature at a time.
bool passes(const StaticSignature& s, const text::Regex& pattern, std::string_view text, const AsciiSet& ascii,
            std::uint8_t type) {
  if (text.size() < s.min_length) return false;
  if (s.excluded_input_types)
    for (const std::uint8_t d : *s.excluded_input_types)
      if (type != 0 ? d == type : (d & (1 | 2 | 8)) == 0) return false;
  if (s.all_of)
    for (const char32_t c : *s.all_of)
      if (c > 127 || !ascii.contains(c)) return false;
  if (s.any_of) {
    bool any = false;
    for (const char32_t c : *s.any_of) any |= c <= 127 && ascii.contains(c);
    if (!any) return false;
  }
  return pattern.is_match(text);
}

// One scan of the set and the prerequisites give what testing each signature on its own gives.
TEST(Signatures, SameAnswerAsTestingEachSignatureOnItsOwn) {
  StaticSignature quote = signature("QUOTE", "['\"]\\s*or\\s", 5);
  quote.any_of = U"'\"\u00e9";
  StaticSignature paren = signature("PAREN", "\\w+\\s*\\(", 3);
  paren.all_of = U"(";
  StaticSignature not_header = signature("NOT-HEADER", "--|#", 2);
  not_header.excluded_input_types = HEADER_VALUE;
  const StaticSignature table[] = {quote, paren, not_header, signature("DIGITS", "\\d{3}", 3),
                                   signature("ANY", "||", 7)};
  const CompiledSignatures list(table);
  std::vector<std::unique_ptr<text::Regex>> patterns;
  for (const StaticSignature& s : table) patterns.push_back(std::make_unique<text::Regex>(s.pattern));

  // The fixed seed makes every run test the same 2000 inputs.
  std::mt19937 random(7);
  const std::string_view pieces[] = {"'", "\"", " or ", "or", "(", "f", "--", "#", "123", "\u0663", "\u00e9", " "};
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    // k starts between 0 and 7 and counts down to 0, so each input gets 1 to 8 pieces; types 0 to
    // 4 cover both the typeless case and the header type.
    for (int k = random() % 8; k >= 0; --k) input += pieces[random() % std::size(pieces)];
    const std::uint8_t type = static_cast<std::uint8_t>(random() % 5);
    const AsciiSet ascii = ascii_of(input);
    Matches expected;
    for (std::size_t i = 0; i < std::size(table); ++i)
      if (passes(table[i], *patterns[i], input, ascii, type)) expected.push_back({table[i].identifier, table[i].kind});
    const auto got = match_signatures(list, input, ascii, type);
    EXPECT_EQ(got.value_or(Matches{}), expected) << input << " type " << int{type};
    // An empty result must come back as no value at all, never as an empty list.
    EXPECT_EQ(got.has_value(), !expected.empty());
  }
}

}  // namespace
}  // namespace torvane
