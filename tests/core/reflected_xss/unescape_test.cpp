#include <gtest/gtest.h>

#include <string>

#include "core/evaluation/rules/reflected_xss/html_unescape.h"
#include "core/evaluation/rules/reflected_xss/js_escape.h"

namespace torvane::reflected_xss {
namespace {

struct Case {
  std::string input;
  std::optional<std::string> decoded;  // nothing: reported unchanged
};

TEST(JsUnescape, Examples) {
  const Case cases[] = {
      {"ale\\x72t", "alert"},
      {"\\u0061", "a"},
      {"\\u{61}", "a"},
      {"\\u{0000061}", "a"},
      {"\\x7A", "z"},
      {"\\x7a", "z"},
      {"\\x6F\\x70", "op"},
      {"\\x41", {}},  // an uppercase letter
      {"\\x60", {}},
      {"\\x7b", {}},
      {"\\u0041", {}},
      {"\\u{61", {}},  // no closing brace
      {"\\u{}", {}},
      {"\\X61", {}},
      {"\\U0061", {}},
      {"\\u61", {}},
      {"\\u0", {}},  // truncated at every step
      {"\\u00", {}},
      {"\\u006", {}},
      {"\\x", {}},
      {"\\x6", {}},
      {"\\u{0", {}},
      {"\\u{06", {}},
      {"\\u{061", {}},
      {"\\", {}},
      {"\\\\x61", "\\a"},  // the first backslash gives up, the second starts an escape
      {"ab\\x61c", "abac"},
      {"ab\\x61", "aba"},
      {"\\x61\\x", "a\\x"},
      {"\\u{00\\x61", "\\u{00a"},
      {"caf\xC3\xA9\\x61\xE2\x80\xA8",
       "caf\xC3\xA9"
       "a\xE2\x80\xA8"},
      {"\\\xC3\xA9x61", {}},
      {"plain text", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(js_unescape(c.input), c.decoded) << c.input;
}

TEST(HtmlUnescape, Examples) {
  const Case cases[] = {
      {"&#60;", "<"},
      {"&#x3C;", "<"},
      {"&#X3c;", "<"},
      {"&lt;", "<"},
      {"&LT;", "<"},
      {"&gt;", ">"},
      {"&#60 x", "< x"},  // the space ends the number and stays
      {"&#x3cz", "<z"},
      {"&#60", {}},  // the end of the text before the number ends
      {"&#", {}},
      {"&#x", {}},
      {"&#x;", {}},
      {"&#;", {}},
      {"&", {}},
      {"&Lt;", {}},
      {"&lt", {}},
      {"&foo;", {}},
      {"&Amp;", {}},
      {"&COMMA;", {}},  // long names only in lowercase
      {"&comma;&colon;&period;&lbrack;&rbrack;&equals;&lbrace;&rbrace;&percent;", ",:.[]={}%"},
      {"&tab;&TAB;&num;&quot;&apos;&lpar;&RPAR;&plus;&semi;&lsqb;&RSQB;&lcub;&rcub;", "\t\t#\"'()+;[]{}"},
      {"&amp;lt;", "&lt;"},  // one pass: a decoded ampersand is not decoded again
      {"&#xD800;", {}},
      {"&#xDFFF;", {}},
      {"&#1114112;", {}},
      {"&#99999999999;", {}},
      {"&#x110000;", {}},
      {"&#4294967357;", {}},  // 2^32 + 61: no wrap-around
      {"&#1114111;", "\xF4\x8F\xBF\xBF"},
      {"&#0;", std::string(1, '\0')},
      {"&#0000000000065;", "A"},  // leading zeros are not significant
      {"&#x000000000041;", "A"},
      {"&&#65;", "A"},  // the first ampersand passes over the second and replaces the whole span
      {"& #65;", "A"},
      {"&1#65;", "A"},
      {"x&;#65;y", "xAy"},
      {"&\xC3\xA9#65;", {}},  // a byte of 0x80 or above gives up
      {"&#65\xC3\xA9", {}},
      {"&l\xC3\xA9;", {}},
      {"&abcdefghi;", {}},  // longer than any name
      {"&lt;&gt;", "<>"},
      {"a&lt;b", "a<b"},
      {"plain", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(html_unescape(c.input), c.decoded) << c.input;
}

// Runs of escape characters whose scans all give up at the same place, or at the very end.
TEST(Unescape, LongRunsAreLeftUnchanged) {
  const std::string ampersands(100000, '&');
  EXPECT_EQ(html_unescape(ampersands), std::nullopt);
  EXPECT_EQ(html_unescape(ampersands + "#" + std::string(100000, '0')), std::nullopt);
  EXPECT_EQ(html_unescape(ampersands + "#" + std::string(100000, '0') + ";"), std::string(1, '\0'));
  EXPECT_EQ(html_unescape(std::string(50000, '&') + "x" + std::string(50000, '&') + "#65;"),
            std::string(50000, '&') + "xA");
  const std::string backslashes(100000, '\\');
  EXPECT_EQ(js_unescape(backslashes), std::nullopt);
  EXPECT_EQ(js_unescape("\\u{" + std::string(100000, '0')), std::nullopt);
  EXPECT_EQ(js_unescape(backslashes + "x61"), std::string(99999, '\\') + "a");
}

}  // namespace
}  // namespace torvane::reflected_xss
