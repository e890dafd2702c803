#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/agent_config/definitions.h"
#include "core/evaluation/rules/reflected_xss/reflected_xss.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"

namespace torvane::reflected_xss {
namespace {

const ReflectedXssConfig& xss_config() { return config_as<ReflectedXssConfig>(config_for(rule())); }

// The evaluation of an input as received (its traits computed over it).
std::optional<Matches> evaluate(std::string_view input) {
  return rule().evaluate(config_for(rule()), input, compute_traits(input, 9));
}

// The names of the findings, or "-" for nothing.
std::string found(std::string_view input) {
  const auto matches = evaluate(input);
  if (!matches) return "-";
  std::string names;
  for (const RuleMatch& m : *matches) names += (names.empty() ? "" : ",") + std::string(m.text);
  return names;
}

TEST(ReflectedXssTables, CountsAndKeywordOwners) {
  EXPECT_EQ(definition_table().size(), 13u);
  EXPECT_EQ(event_handler_keywords().size(), 400u);
  EXPECT_EQ(short_input_keywords().size(), 97u);
  const ReflectedXssConfig& config = xss_config();
  ASSERT_EQ(config.keywords.texts.size(), 465u);
  EXPECT_EQ(config.keyword_searcher.pattern_count(), 465u);
  // Keywords in order of first appearance; each owned by exactly one definition, which lists it.
  std::size_t number = 0;
  for (std::uint32_t j = 0; j < definition_table().size(); ++j)
    for (const std::string_view k : definition_table()[j].keywords) {
      ASSERT_EQ(config.keywords.texts[number], k);
      EXPECT_EQ(config.keywords.definitions[number], std::vector<std::uint32_t>{j}) << k;
      ++number;
    }
  // No two keywords differ only in ASCII case, so the case-blind searcher reports each of them.
  std::set<std::string> folded;
  for (const std::string_view k : config.keywords.texts) {
    std::string lower(k);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(lower).second) << k;
  }
  // Compiled patterns exactly for the pattern methods; the has-keywords flag.
  for (const CompiledXssDefinition& d : config.definitions) {
    const MatchMethod method = d.definition().method;
    EXPECT_EQ(d.pattern() != nullptr,
              method == MatchMethod::PatternAnywhere || method == MatchMethod::PatternAfterKeyword);
    EXPECT_EQ(d.has_keywords(), d.definition().name != "ANGULAR-CONTEXT-BREAK") << d.definition().name;
    EXPECT_EQ(d.definition().score, method == MatchMethod::MatchFunction ? 0.0f : 90.0f);
  }
}

TEST(ReflectedXssTables, KeywordSearchIsLeftmostLongestAndIgnoresCase) {
  const ReflectedXssConfig& config = xss_config();
  const auto occurrences = config.keyword_searcher.find_all("DOCUMENT.BODY.x ONLOADEDDATA onloadx");
  ASSERT_EQ(occurrences.size(), 3u);
  EXPECT_EQ(config.keywords.texts[occurrences[0].pattern], "document.body");
  EXPECT_EQ(config.keywords.texts[occurrences[1].pattern], "onloadeddata");
  EXPECT_EQ(config.keywords.texts[occurrences[2].pattern], "onload");
}

// Each definition fires on a minimal input and misses on a near miss of it.
TEST(ReflectedXssRule, EachDefinitionFiresAndMisses) {
  struct Case {
    std::string_view name;
    std::string_view fires;
    std::string_view misses;
  };
  const Case cases[] = {
      {"BAD-EVENT_HANDLERS-1", "onload=x", "onloadx=1"},
      {"BAD-EVENT_HANDLERS-1", "<img src=x ONERROR\t= y>", "<img src=x onerror:y>"},
      {"ANGULAR-CONTEXT-BREAK", "{{ {} . \"x\"// )}}", "{{ {} . x\"// )}}"},
      {"DAVA-XSS-38A", "<script>", "<scripts>"},
      {"DAVA-XSS-38A", "<iframe src=//evil>", "xx iframe<src=//evil>"},
      {"CSS-REMOTE-URL-1", "background-image : url(x)", "background-image : uri(x)"},
      {"CSS-REMOTE-URL-2", "cursor: pointer url(x)", "cursor: pointer; url(x)"},
      {"STYLE-IMPORTS", "@import 'http://x/a.css'", "@import http://x/a.css;"},
      {"BAD-JS-OBJECT", "var x = window['al'+'ert']", "var x = window.foo(1)"},
      {"BAD-JS-FUNCTION-CALL", "alert(1)", "myalert(1)"},
      {"BAD-JS-FUNCTION-CALL", "x = setTimeout`1`", "please print (the page)"},
      {"EVALUATORS-XSS-Function-Definitions", "function(){}", "function foo(){}"},
      {"EVALUATORS-XSS-Lambda-Definitions", "var f = (a) => {b}", "var f = (a) => b + {c}"},
      {"DATA-URI-1", "data:text/html,<x>", "data:text/plain,hello"},
      {"QUILLMAR-XSS-KEYWORDS-1", "javascript:x", "javascript x:"},
      {"QUILLMAR-XSS-KEYWORDS-1", "a=1;b=vbscript:msgbox", "a=1;b=vbscript msgbox"},
      {"QUILLMAR-XSS-KEYWORDS-2", "x.fromCharCode(88)", "x.fromcharcode(88)"},
      {"QUILLMAR-XSS-KEYWORDS-2", "a['__proto__']", "a['__proto_']"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.fires), c.name) << c.fires;
    EXPECT_EQ(found(c.misses), "-") << c.misses;
  }
}

// The markup class and the short-input keywords are judged on the input as received; so are the
// character prerequisites of every definition.
TEST(ReflectedXssRule, GatesReadTheRawInput) {
  struct Case {
    std::string_view input;
    std::string_view found;
  };
  const Case cases[] = {
      {"alert 1", "-"},  // no markup character, whatever it spells
      {"x=1", "-"},      // no short-input keyword
      {"ONLOAD =x", "BAD-EVENT_HANDLERS-1"},
      {"xxxxxxxxxxxxx;onfocus=1", "BAD-EVENT_HANDLERS-1"},  // 17 bytes: no short-input check
      {"src=x:url(y)", "-"},                                // 12 bytes without a short-input keyword
      {"ale\\x72t(1)", "-"},                                // none of the keywords before decoding
      {"\\u0061lert(1)", "BAD-JS-FUNCTION-CALL"},           // contains "\u", decoded to "alert(1)"
      {"&lt;script&gt;", "-"},                              // 14 bytes, no keyword before decoding
      {"&lt;script&gt;alert(1)", "BAD-JS-FUNCTION-CALL"},   // no '<' in the input: definition 2 is not tried
      {"&lt;script&gt;xxxxxxx", "-"},
      {"<script&#62;xxxxxxxxx", "DAVA-XSS-38A"},  // the decoded '>' ends the tag name
      {"xxxxxxxxxxxxxxxxonload&#61;x", "-"},      // '=' only after decoding
      {"xxxxxxxxxxxxxxxxonload=x", "BAD-EVENT_HANDLERS-1"},
      {"\\x6aavascript&#58;x", "QUILLMAR-XSS-KEYWORDS-1"},  // both passes, one after the other
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.input), c.found) << c.input;
}

TEST(ReflectedXssRule, MatcherExamples) {
  EXPECT_EQ(found("document.body.appendChild(x)"), "BAD-JS-OBJECT");
  EXPECT_EQ(found("<script/x>"), "-");
  EXPECT_EQ(found("x<  script xxxxxxxx"), "DAVA-XSS-38A");
  EXPECT_EQ(found("script> alert"), "-");
  EXPECT_EQ(found("FROMCHARCODE(88)xxxx"), "-");
  const auto matches = evaluate("<script>alert(1)</script>");
  ASSERT_TRUE(matches);
  EXPECT_EQ(*matches, (Matches{{"DAVA-XSS-38A", 3}}));  // the first finding reaches 90
  EXPECT_EQ(rule().score(*matches), 90.0);
}

TEST(ReflectedXssRule, Identity) {
  EXPECT_EQ(rule().index(), 2u);
  EXPECT_EQ(rule().id(), RuleId::ReflectedXss);
  EXPECT_FALSE(rule().has_worth_watching());
  EXPECT_FALSE(rule().is_worth_watching(config_for(rule()), "<script>", compute_traits("<script>", 9)));
  for (unsigned type = 1; type <= 14; ++type)
    EXPECT_EQ(rule().applies_to(static_cast<InputType>(type)), ((12096u >> type) & 1u) != 0) << type;
}

TEST(ReflectedXssRule, AnotherRulesConfigFails) {
  const RuleConfig& sql = config_for(sql_injection::rule());
  try {
    rule().evaluate(sql, "<script>", compute_traits("<script>", 9));
    FAIL() << "expected a failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "bad RuleConfig");
  }
}

TEST(ReflectedXssRule, LongAndAdversarialInputsGetAnAnswer) {
  struct Case {
    std::string input;
    std::string_view found;
  };
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t k = 0; k < times; ++k) s += piece;
    return s;
  };
  const Case cases[] = {
      {"=" + repeat("onload \t", 20000), "-"},
      {repeat("alert(1 (", 10000) + "x y)", "-"},
      {repeat("alert/* ", 10000) + "*/ (a b)", "-"},
      {repeat("alert/* ", 10000) + "*/ (1)", "BAD-JS-FUNCTION-CALL"},
      {";" + repeat("window[/*", 10000) + "*/" + repeat(" ", 10000), "-"},
      {repeat("window['a'+", 10000), "-"},
      {"{}" + repeat("=>/*", 10000), "-"},
      {"()" + repeat("cursor:", 10000) + repeat(" a", 10000), "-"},
      {repeat("&", 50000) + "#" + repeat("0", 50000) + "'", "-"},
      {repeat("\\u{0", 20000) + "'", "-"},
      {repeat("<", 30000) + "script", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.input), c.found) << c.input.substr(0, 40);
}

}  // namespace
}  // namespace torvane::reflected_xss
