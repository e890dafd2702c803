#include "text/literal_searcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"

namespace torvane::text {
namespace {

using Matches = std::vector<LiteralMatch>;

const char* kind_name(MatchKind kind) {
  switch (kind) {
    case MatchKind::Standard: return "Standard";
    case MatchKind::LeftmostFirst: return "LeftmostFirst";
    case MatchKind::LeftmostLongest: return "LeftmostLongest";
  }
  return "?";
}

std::string describe(const Matches& matches) {
  std::string out;
  for (const LiteralMatch& m : matches)
    out += "{" + std::to_string(m.pattern) + "," + std::to_string(m.start) + "," + std::to_string(m.end) + "}";
  return out.empty() ? "none" : out;
}

// ------------------------------------------------------------------ brute-force reference

unsigned char fold(unsigned char b, bool ci) { return ci && b >= 'A' && b <= 'Z' ? b + 32 : b; }

bool occurs_at(std::string_view text, std::size_t at, std::string_view literal, bool ci) {
  if (at + literal.size() > text.size()) return false;
  for (std::size_t k = 0; k < literal.size(); ++k)
    if (fold(text[at + k], ci) != fold(literal[k], ci)) return false;
  return true;
}

std::optional<LiteralMatch> reference_find(const std::vector<std::string>& literals, MatchKind kind, bool ci,
                                           std::string_view text, std::size_t from) {
  if (kind == MatchKind::Standard) {
    for (std::size_t end = from + 1; end <= text.size(); ++end) {
      std::optional<LiteralMatch> best;
      for (std::uint32_t p = 0; p < literals.size(); ++p) {
        const std::size_t len = literals[p].size();
        if (len > end - from || !occurs_at(text, end - len, literals[p], ci)) continue;
        if (!best || len > best->end - best->start) best = LiteralMatch{p, end - len, end};
      }
      if (best) return best;
    }
    return std::nullopt;
  }
  for (std::size_t start = from; start < text.size(); ++start) {
    std::optional<LiteralMatch> best;
    for (std::uint32_t p = 0; p < literals.size(); ++p) {
      const std::size_t len = literals[p].size();
      if (!occurs_at(text, start, literals[p], ci)) continue;
      const bool better = !best || (kind == MatchKind::LeftmostLongest && len > best->end - best->start);
      if (better) best = LiteralMatch{p, start, start + len};
    }
    if (best) return best;
  }
  return std::nullopt;
}

Matches reference_find_all(const std::vector<std::string>& literals, MatchKind kind, bool ci, std::string_view text) {
  Matches out;
  std::size_t from = 0;
  while (auto m = reference_find(literals, kind, ci, text, from)) {
    out.push_back(*m);
    from = m->end;
  }
  return out;
}

// ------------------------------------------------------------------ tables of cases

struct Case {
  std::vector<std::string_view> literals;
  std::string_view text;
  Matches standard;
  Matches leftmost_first;
  Matches leftmost_longest;
};

void check_cases(const std::vector<Case>& cases, bool ci) {
  for (const Case& c : cases) {
    for (MatchKind kind : {MatchKind::Standard, MatchKind::LeftmostFirst, MatchKind::LeftmostLongest}) {
      const LiteralSearcher searcher(c.literals, kind, ci);
      const Matches& expected = kind == MatchKind::Standard        ? c.standard
                                : kind == MatchKind::LeftmostFirst ? c.leftmost_first
                                                                   : c.leftmost_longest;
      EXPECT_EQ(describe(searcher.find_all(c.text)), describe(expected))
          << kind_name(kind) << " on \"" << c.text << "\" (literal 0: \"" << c.literals[0] << "\")";
      EXPECT_EQ(searcher.is_match(c.text), !expected.empty()) << kind_name(kind) << " on " << c.text;
    }
  }
}

TEST(LiteralSearcher, OverlappingLiteralsPerKind) {
  const std::vector<Case> cases = {
      // A literal inside a longer one ends first; the longer one starts first.
      {{"abcd", "bc"}, "abcd", {{1, 1, 3}}, {{0, 0, 4}}, {{0, 0, 4}}},
      {{"abcd", "bc"}, "abcx", {{1, 1, 3}}, {{1, 1, 3}}, {{1, 1, 3}}},
      // The longer literal fails after the inner one matched: the inner match stands, and a later
      // occurrence is still found (the search must not lose the first one meanwhile).
      {{"abcde", "bc"}, "abcdxbc", {{1, 1, 3}, {1, 5, 7}}, {{1, 1, 3}, {1, 5, 7}}, {{1, 1, 3}, {1, 5, 7}}},
      // Nested prefixes: listed order versus length.
      {{"ab", "abc", "b"}, "abc", {{0, 0, 2}}, {{0, 0, 2}}, {{1, 0, 3}}},
      {{"ab", "abc", "b"}, "abcb", {{0, 0, 2}, {2, 3, 4}}, {{0, 0, 2}, {2, 3, 4}}, {{1, 0, 3}, {2, 3, 4}}},
      {{"samwise", "sam"}, "samwise", {{1, 0, 3}}, {{0, 0, 7}}, {{0, 0, 7}}},
      {{"sam", "samwise"}, "samwise", {{0, 0, 3}}, {{0, 0, 3}}, {{1, 0, 7}}},
      {{"samwise", "sam"}, "samwis", {{1, 0, 3}}, {{1, 0, 3}}, {{1, 0, 3}}},
      // Same end: the longest wins in every kind here (it also starts first).
      {{"Widow", "BlackWidow"}, "a BlackWidow b", {{1, 2, 12}}, {{1, 2, 12}}, {{1, 2, 12}}},
      // A lower-listed literal deeper than a higher-listed one, with a middle one in between.
      {{"abcd", "a", "ab"}, "abcd", {{1, 0, 1}}, {{0, 0, 4}}, {{0, 0, 4}}},
      {{"abcd", "a", "ab"}, "abce", {{1, 0, 1}}, {{1, 0, 1}}, {{2, 0, 2}}},
      // Non-overlapping: the next search starts at the end of the previous match.
      {{"aa"}, "aaaaa", {{0, 0, 2}, {0, 2, 4}}, {{0, 0, 2}, {0, 2, 4}}, {{0, 0, 2}, {0, 2, 4}}},
      {{"aa", "aaa"}, "aaaa", {{0, 0, 2}, {0, 2, 4}}, {{0, 0, 2}, {0, 2, 4}}, {{1, 0, 3}}},
      // Matches in the order of their end positions (standard) or starts (leftmost).
      {{"Nikto", "masscan"}, "masscan Nikto", {{1, 0, 7}, {0, 8, 13}}, {{1, 0, 7}, {0, 8, 13}}, {{1, 0, 7}, {0, 8, 13}}},
      {{"#", "--", "//", "/*"}, "a -- b /* c", {{1, 2, 4}, {3, 7, 9}}, {{1, 2, 4}, {3, 7, 9}}, {{1, 2, 4}, {3, 7, 9}}},
      {{"abc"}, "", {}, {}, {}},
      {{"abc"}, "ab", {}, {}, {}},
      // Duplicates: the one listed first.
      {{"x", "x"}, "x", {{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}},
  };
  check_cases(cases, false);
}

TEST(LiteralSearcher, AsciiCaseFolding) {
  const std::vector<Case> insensitive = {
      {{"onload"}, "x OnLoAd=", {{0, 2, 8}}, {{0, 2, 8}}, {{0, 2, 8}}},
      {{"fromCharCode"}, "FROMCHARCODE fromcharcode", {{0, 0, 12}, {0, 13, 25}}, {{0, 0, 12}, {0, 13, 25}}, {{0, 0, 12}, {0, 13, 25}}},
      // Literals equal after folding: the one listed first, whatever the text's case.
      {{"ABC", "abc"}, "aBc", {{0, 0, 3}}, {{0, 0, 3}}, {{0, 0, 3}}},
      // Only A-Z/a-z fold: the bytes next to them in the table ('@' '[' '`' '{') do not.
      {{"@", "["}, "`{", {}, {}, {}},
      {{"`", "{"}, "`{", {{0, 0, 1}, {1, 1, 2}}, {{0, 0, 1}, {1, 1, 2}}, {{0, 0, 1}, {1, 1, 2}}},
      // Bytes of 0x80 and above compare exactly: e-acute (C3 A9) is not E-acute (C3 89), and the
      // Latin-1 capital range C0-DE is not folded either.
      {{"caf\xC3\xA9"}, "CAF\xC3\x89 caf\xC3\xA9", {{0, 6, 11}}, {{0, 6, 11}}, {{0, 6, 11}}},
      {{"\xC9"}, "\xE9", {}, {}, {}},
  };
  check_cases(insensitive, true);

  const std::vector<Case> sensitive = {
      {{"mj12bot", "MJ12bot", "MJ12BOT"}, "Mj12Bot MJ12BOT", {{2, 8, 15}}, {{2, 8, 15}}, {{2, 8, 15}}},
      {{"onload"}, "ONLOAD", {}, {}, {}},
  };
  check_cases(sensitive, false);
}

TEST(LiteralSearcher, FindStartsAtTheGivenOffset) {
  for (MatchKind kind : {MatchKind::Standard, MatchKind::LeftmostFirst, MatchKind::LeftmostLongest}) {
    const LiteralSearcher searcher({"abc", "c"}, kind, false);
    // A literal that starts before `from` is not reported, even though it ends after it.
    EXPECT_EQ(searcher.find("xabc", 2), (LiteralMatch{1, 3, 4})) << kind_name(kind);
    EXPECT_EQ(searcher.find("xabc", 1), (LiteralMatch{0, 1, 4})) << kind_name(kind);
    EXPECT_EQ(searcher.find("xabc", 4), std::nullopt);
    EXPECT_EQ(searcher.find("xabc", 99), std::nullopt);
  }
}

TEST(LiteralSearcher, ForEachMatchStopsWhenTheCallbackSaysSo) {
  const LiteralSearcher searcher({"a"}, MatchKind::Standard, false);
  int calls = 0;
  searcher.for_each_match("aaaa", [&](const LiteralMatch&) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

TEST(LiteralSearcher, EmptyLiteralIsRejectedAndEmptyListNeverMatches) {
  EXPECT_THROW(LiteralSearcher({"a", ""}, MatchKind::Standard, false), Failure);
  try {
    LiteralSearcher({"a", ""}, MatchKind::LeftmostLongest, true);
    ADD_FAILURE() << "an empty literal was accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "literal searcher: literal 1 is empty");
  }

  const LiteralSearcher none(std::span<const std::string_view>{}, MatchKind::LeftmostFirst, false);
  EXPECT_EQ(none.pattern_count(), 0u);
  EXPECT_FALSE(none.is_match("anything"));
  EXPECT_TRUE(none.find_all("anything").empty());
}

TEST(LiteralSearcher, EveryByteValueIsALiteral) {
  // 256 one-byte literals (no byte is left over for a shared class), plus NUL inside a literal.
  std::vector<std::string> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(std::string(1, static_cast<char>(b)));
  bytes.push_back(std::string("\0\xFF", 2));
  const std::vector<std::string_view> literals(bytes.begin(), bytes.end());
  const LiteralSearcher longest(literals, MatchKind::LeftmostLongest, false);
  const std::string text("\xFF\0\xFF", 3);
  EXPECT_EQ(describe(longest.find_all(text)), describe({{255, 0, 1}, {256, 1, 3}}));
  // Folded, "Q" and "q" are duplicates and "Q" is listed first.
  const LiteralSearcher folded(literals, MatchKind::Standard, true);
  EXPECT_EQ(folded.find("q"), (LiteralMatch{'Q', 0, 1}));
}

// ------------------------------------------------------------------ differential test

std::string random_string(std::mt19937& rng, std::string_view alphabet, std::size_t min_len, std::size_t max_len) {
  std::uniform_int_distribution<std::size_t> length(min_len, max_len);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out(length(rng), ' ');
  for (char& c : out) c = alphabet[pick(rng)];
  return out;
}

TEST(LiteralSearcher, AgreesWithBruteForceOnRandomInputs) {
  // A small alphabet makes overlaps, shared prefixes and duplicates (also after folding) common;
  // 0xC3 checks that high bytes neither fold nor get lost among the classes.
  const std::string_view alphabet = "abcAB\xC3";
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> literal_count(1, 10);
  std::uniform_int_distribution<int> big_set(0, 9);
  for (int round = 0; round < 3000; ++round) {
    const int count = big_set(rng) == 0 ? 200 : literal_count(rng);
    std::vector<std::string> owned;
    for (int i = 0; i < count; ++i) owned.push_back(random_string(rng, alphabet, 1, round % 2 ? 3 : 6));
    const std::vector<std::string_view> literals(owned.begin(), owned.end());
    const std::string text = random_string(rng, alphabet, 0, 48);
    for (bool ci : {false, true}) {
      for (MatchKind kind : {MatchKind::Standard, MatchKind::LeftmostFirst, MatchKind::LeftmostLongest}) {
        const LiteralSearcher searcher(literals, kind, ci);
        const Matches expected = reference_find_all(owned, kind, ci, text);
        ASSERT_EQ(describe(searcher.find_all(text)), describe(expected))
            << kind_name(kind) << (ci ? " folded" : "") << " round " << round << " text " << text;
        ASSERT_EQ(searcher.is_match(text), !expected.empty());
        const std::size_t from = text.empty() ? 0 : rng() % text.size();
        const auto found = searcher.find(text, from);
        const auto reference = reference_find(owned, kind, ci, text, from);
        ASSERT_EQ(describe(found ? Matches{*found} : Matches{}), describe(reference ? Matches{*reference} : Matches{}))
            << kind_name(kind) << " from " << from << " text " << text;
      }
    }
  }
}

}  // namespace
}  // namespace torvane::text
