#include "text/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "text/regex_translate.h"

namespace torvane::text {
namespace {

using ::testing::HasSubstr;

std::string failure_of(std::string_view pattern) {
  try {
    Regex re(pattern);
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

// The dialect's meaning, as the reference engine gives it (each answer checked there, except for
// escaped punctuation such as \/, which the reference rejects and this library reads as the character).
TEST(Regex, UnicodeAwareClassesFlagsAndAnchors) {
  const MatchCase cases[] = {
      {"\\d", "\u0663", true},   // Arabic-Indic digit
      {"\\d", "\u00bd", false},  // a number, but not a decimal digit
      {"^\\D$", "\u0663", false},
      {"\\s", "\u00a0", true},
      {"\\s", "\u0085", true},
      {"\\s", "\u200b", false},  // zero width space is not White_Space
      {"^\\S$", "\u3000", false},
      {"\\w", "\u00e9", true},
      {"\\w", "\u200d", true},   // Join_Control
      {"\\w", "\u0301", true},   // a mark
      {"\\w", "\u2163", true},   // Nl, and Alphabetic
      {"\\w", "\u2460", false},  // No
      {"[^\\w;]", "\u00e9", false},
      {"[^\\w;]", "-", true},
      {"[\\s)]", "\u2003", true},
      {"(?i)k", "\u212a", true},            // Kelvin sign
      {"(?i)select", "\u017felect", true},  // long s
      {"(?i)i", "\u0131", false},           // dotless i only folds in Turkish rules
      {"(?i)\u03a3", "\u03c2", true},       // final sigma
      {"(?i)[^k]", "\u212a", false},
      {"a.b", "a\rb", true},
      {"a.b", "a\nb", false},
      {"(?s)a.b", "a\nb", true},
      {"a$", "a\n", false},
      {"(?m)a$", "a\nb", true},
      {"a\\/b", "a/b", true},  // escaped punctuation is the plain character
      {"\\'\\\"\\%", "'\"%", true},
      {"(:?x)", "x", true},  // a group whose colon is optional
      {"||", "", true},
      {"x{2}", "xx", true},
      {"(?U)a+b", "aab", true},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(Regex(c.pattern).is_match(c.text), c.matches) << c.pattern << " on " << c.text;
}

// \b becomes a test of the neighbouring character where nothing else of the match lies beyond it.
TEST(Regex, WordBoundariesInYesNoTests) {
  const MatchCase cases[] = {
      {"\\bselect\\b", "select", true},
      {"\\bselect\\b", "-select-", true},
      {"\\bselect\\b", "\u00e9select", false},
      {"\\bselect\\b", "select\u0663", false},
      {"\\bselect\\b", "select\u00a0x", true},
      {"(?i)\\b(?:union|(pg_)?sleep)\\b", "PG_SLEEP", true},
      {"(?i)\\b(?:union|(pg_)?sleep)\\b", "xsleep", false},
      {"\\bfoo|bar\\b", "xfoo barx", false},
      {"\\bfoo|bar\\b", "foox", true},
      {"\\b-", "a-", true},  // before a non-word character: a word character precedes
      {"\\b-", "-", false},
      {"-\\b", "-", false},
      {"-\\b", "-a", true},
      // A class of word and non-word characters is split into its two cases.
      {";touch[^;]\\b", ";touchx", true},
      {";touch[^;]\\b", ";touchxy", false},
      {";touch[^;]\\b", ";touch x", true},
      {";touch[^;]\\b", ";touch ", false},
      {";touch[^;]\\b", ";touch..", false},
      {";touch[^;]\\b", ";touch\u00e9", true},
      {";(?:ls|touch[^;]|.x)\\b", ";touch-", false},
      {";(?:ls|touch[^;]|.x)\\b", "; x", true},
      {"(?s)a.\\b", "a\n\u00e9", true},
      {"a.\\b", "a\n\u00e9", false},
      // An inline flag in one branch still applies to the branches after it.
      {"(?:(?i)ab|c\\.)\\b", "C.x", true},
      {"(?:ab|(?i)c\\.)\\b", "AB", false},
      // Neighbouring branches share one test of the next character; flags and order still hold.
      {"(?:(?i)ab|cd|ef)\\b", "EF", true},
      {"(?:(?i)ab|cd|ef)\\b", "EFx", false},
      {"(?:ab|cd|(?i)ef|gh)\\b", "GH", true},
      {"(?:ab|cd|(?i)ef|gh)\\b", "AB", false},
      {";(?:ls|cat|touch[^;]|rm|-x|-y)\\b", ";rm", true},
      {";(?:ls|cat|touch[^;]|rm|-x|-y)\\b", ";catx", false},
      {";(?:ls|cat|touch[^;]|rm|-x|-y)\\b", ";-y", true},
      {";(?:ls|cat|touch[^;]|rm|-x|-y)\\b", ";-yz", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(Regex(c.pattern).is_match(c.text), c.matches) << c.pattern << " on " << c.text;
}

// The Unicode word class is thousands of bytes of RE2 syntax and costs RE2 about a millisecond to
// compile, so a run of branches that end alike writes it once, not once per branch.
TEST(Regex, WordBoundaryAfterAnAlternativeWritesTheWordClassOncePerRun) {
  const auto copies = [](std::string_view pattern) {
    const std::string translation = Regex(pattern).translation();
    std::size_t count = 0;
    for (std::size_t at = translation.find("\\x{AA}"); at != std::string::npos; at = translation.find("\\x{AA}", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(copies("(?i)(?:mv|cp|ls|rm|chmod|kill|grep|sleep)\\b"), 1u);
  // The class that ends both ways is split, and the runs on either side of it keep one copy each.
  EXPECT_EQ(copies("(?:mv|cp|touch[^;]|rm|cat)\\b"), copies("(?:mv|touch[^;]|rm)\\b"));
}

TEST(Regex, WordBoundariesThatCannotBeRewrittenExactlyFailAtConstruction) {
  const std::string_view patterns[] = {
      "a\\bb",  // in the middle
      "x\\b(?:y)",
      "\\b",  // nothing to judge it by
      "a|\\b",
      "(?:a\\b)+",  // inside a repetition
      "\\b(?:a|)",  // next to what may be empty
      "\\b^a",      // next to an assertion
      "[^;]+\\b",   // a repetition of word and non-word characters
      "\\Ba",
  };
  for (const std::string_view pattern : patterns) EXPECT_THAT(failure_of(pattern), HasSubstr("\\b")) << pattern;
}

TEST(Regex, PositionsOfAPatternWithAWordBoundaryAreRefused) {
  const Regex re("\\bcat\\b");
  EXPECT_TRUE(re.is_match("a cat"));
  EXPECT_FALSE(re.reports_positions());
  EXPECT_THROW(re.find_all("a cat"), Failure);
  EXPECT_THROW(re.captures_at("a cat", 0), Failure);
  EXPECT_THROW(re.replace_all("a cat", "dog"), Failure);
}

TEST(Regex, BadOrUnsupportedPatternsFail) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"(", "unclosed group"},
      {"a)", "unopened group"},
      {"[a", "unclosed character class"},
      {"*a", "repetition operator missing expression"},
      {"a{2,1}", "invalid repetition count range"},
      {"a{,3}", "expects a valid decimal"},
      {"[z-a]", "invalid character class range"},
      {"[\\w-a]", "invalid range boundary"},
      {"\\x{D800}", "not a Unicode scalar value"},
      {"\\1", "backreferences are not supported"},
      {"\\q", "unrecognized escape sequence"},
      {"\\<", "unrecognized escape sequence"},
      {"[\\b]", "invalid escape sequence found in character class"},
      {"(?ii)", "duplicate flag"},
      {"(?i-)", "dangling flag negation"},
      {"(?z)", "unrecognized flag"},
      {"\\pL", "unsupported"},
      {"[[:alpha:]]", "unsupported"},
      {"[a&&b]", "unsupported"},
      {"(?x)a b", "unsupported"},
      {"(?-u:\\w)", "unsupported"},
      {"a{1001}", "regex compile error"},  // RE2's own limit
  };
  for (const auto& [pattern, error] : cases) EXPECT_THAT(failure_of(pattern), HasSubstr(error)) << pattern;
  EXPECT_THAT(failure_of("\xff"), HasSubstr("not UTF-8"));
  EXPECT_THAT(failure_of(std::string(300, '(') + std::string(300, ')')), HasSubstr("nesting too deep"));
  EXPECT_THAT(failure_of("a" + std::string(300, '*')), HasSubstr("nesting too deep"));
}

std::vector<Span> spans(std::initializer_list<std::pair<std::size_t, std::size_t>> list) {
  std::vector<Span> out;
  for (const auto& [start, end] : list) out.push_back({start, end});
  return out;
}

TEST(Regex, SuccessiveMatchesNeverSplitACharacterOrFollowAMatchEmpty) {
  EXPECT_EQ(Regex("").find_all("\u00e9"), spans({{0, 0}, {2, 2}}));
  EXPECT_EQ(Regex("x*").find_all("\u00e9x"), spans({{0, 0}, {2, 3}}));
  EXPECT_EQ(Regex("a|").find_all("baab"), spans({{0, 0}, {1, 2}, {2, 3}, {4, 4}}));
  EXPECT_EQ(Regex("||").find_all("abc"), spans({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(Regex("(['\"@+]|\\.\\.|\\)\\)+|\\d;)").find_all("a'b..c))d1;"), spans({{1, 2}, {3, 5}, {6, 8}, {9, 11}}));
  EXPECT_EQ(Regex("a").find_all(""), spans({}));
  EXPECT_EQ(Regex("").find_all(std::string_view()), spans({{0, 0}}));
}

TEST(Regex, ForEachMatchStopsWhenAskedTo) {
  std::vector<Span> seen;
  Regex("a").for_each_match("aaaa", [&](Span span) {
    seen.push_back(span);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, spans({{0, 1}, {1, 2}}));
}

TEST(Regex, ReplaceAllTakesTheReplacementLiterally) {
  EXPECT_EQ(Regex("\\d+").replace_all("a1b22", "$0"), "a$0b$0");
  EXPECT_EQ(Regex("a*").replace_all("baac", "-"), "-b-c-");
  EXPECT_EQ(Regex("[\\x1c\\x1d\\x1e\\x1f]+")
                .replace_all("a\x1c\x1d"
                             "b\x1f",
                             " "),
            "a b ");
  EXPECT_EQ(Regex("/\\./(\\./)*").replace_all("/etc/././passwd", "/"), "/etc/passwd");
  EXPECT_EQ(Regex("x").replace_all("abc", "y"), "abc");
}

TEST(Regex, CapturesOfTheSliceFromAnOffset) {
  const Regex dot_call("^\\s*\\.\\s*(\\w{3,})\\s*[(`]");
  const auto got = dot_call.captures_at("window . alert (1)", 6);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0], (Span{0, 10}));
  EXPECT_EQ((*got)[1], (Span{3, 8}));
  EXPECT_FALSE(dot_call.captures_at("window.al(", 6).has_value());
  // ^ anchors at the offset, which is the slice's start.
  EXPECT_TRUE(Regex("^b").captures_at("ab", 1).has_value());

  const auto groups = Regex("^(a)|(b)").captures_at("xb", 1);
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ(*groups, (std::vector<std::optional<Span>>{Span{0, 1}, std::nullopt, Span{0, 1}}));
  // An empty group that took part is not one that did not.
  EXPECT_EQ(*Regex("^()").captures_at("xb", 2), (std::vector<std::optional<Span>>{Span{0, 0}, Span{0, 0}}));
  EXPECT_THROW(Regex("^a").captures_at("a", 2), Failure);

  std::string many = "^";
  for (int i = 0; i < 20; ++i) many += "(a)";
  const auto twenty = Regex(many).captures_at(std::string(20, 'a'), 0);
  ASSERT_TRUE(twenty.has_value());
  EXPECT_EQ(twenty->size(), 21u);
  EXPECT_EQ((*twenty)[20], (Span{19, 20}));
}

TEST(Regex, SetReportsEveryMatchingPatternInAscendingOrder) {
  const RegexSet set({"c", "\\bb", "a", "(?i)\u212a", "x"});
  std::vector<int> out = {99};
  set.matching("a-b c k", out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));
  set.matching("zzz", out);
  EXPECT_TRUE(out.empty());
  set.matching_one_by_one("a-b c k", out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));

  const RegexSet empty({});
  empty.matching("abc", out);
  EXPECT_TRUE(out.empty());
}

// A pattern with a wide counter is tested on its own, outside the set's automaton; the answers and
// their indices are those of one set.
TEST(Regex, SetWithAWideCounterAnswersAsOneSet) {
  const RegexSet set({"a+b", "'\\|\\|.{0,128}\\|\\|'", "\\d", "x.{0,40}y", "(?i)select.{0,64}dbo"});
  const std::vector<std::string> texts = {
      "", "aab 1", "'||" + std::string(100, '-') + "||'", "'||" + std::string(130, '-') + "||' 7",
      "x" + std::string(40, ' ') + "y", "ab'||||'9",
      // the literals a wide pattern needs, in any case, anywhere
      "SeLeCt 1 DbO", "selectdbo", "xselectdbo", "select" + std::string(64, '.') + "dBo",
      "select" + std::string(65, '.') + "dbo", "dbo select", "selec dbo", "SELECT"};
  for (const std::string& text : texts) {
    std::vector<int> one_scan, one_by_one;
    set.matching(text, one_scan);
    set.matching_one_by_one(text, one_by_one);
    EXPECT_EQ(one_scan, one_by_one) << text;
    std::uint64_t bits = 0;
    for (const int i : one_by_one) bits |= std::uint64_t{1} << i;
    EXPECT_EQ(set.matching_bits(text), bits) << text;
    for (const std::uint64_t wanted : {std::uint64_t{0b00010}, std::uint64_t{0b01101}, std::uint64_t{0b10000}})
      EXPECT_EQ(set.matching_bits(text, wanted) & wanted, bits & wanted) << text;
  }
}

TEST(Regex, SetNamesTheFirstPatternThatDoesNotCompile) {
  try {
    RegexSet set({"a", "(", "a\\bb"});
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.message(), HasSubstr("pattern 1 of the set"));
    EXPECT_THAT(failure.message(), HasSubstr("unclosed group"));
  }
}

// Each thread compiles its own copy on first use; all of them answer alike.
TEST(Regex, SharedPatternsAnswerAlikeOnEveryThread) {
  const Regex re("(?i)\\bunion\\s+select\\b");
  const Regex finder("\\d+");
  const RegexSet set({"union", "select", "\\d"});
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int> out;
      for (int i = 0; i < 500; ++i) {
        failures[t] += !re.is_match("1 UNION\u00a0SELECT 2") + re.is_match("xunion select");
        failures[t] += finder.find_all("a12b3") != spans({{1, 3}, {4, 5}});
        set.matching("union 1", out);
        failures[t] += out != std::vector<int>{0, 2};
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Regex, KeepsThePatternAsWritten) {
  const Regex re("a\\/b\\d");
  EXPECT_EQ(re.pattern(), "a\\/b\\d");
  EXPECT_TRUE(re.reports_positions());
}

}  // namespace
}  // namespace torvane::text
