#include "core/is_safe_checkers/header_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

struct Case {
  std::string_view name;
  std::string_view value;
  bool safe;
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(header_is_safe(c.name, c.value), c.safe) << c.name << ": " << c.value;
}

TEST(HeaderSafety, CommonValuesAreSafeUnderAnyName) {
  for (const std::string_view value :
       {"0", "*/*", "443", "https", "close", "text/xml", "max-age=0", "text/json", "Keep-Alive", "keep-alive",
        "$Version=1", "gzip,deflate", "gzip, deflate", "application/xml", "gzip, deflate, br", "gzip, deflate, sdch",
        "application/x-www-form-urlencoded"}) {
    EXPECT_TRUE(header_is_safe("x-custom", value)) << value;
    EXPECT_TRUE(header_is_safe("user-agent", value)) << value;
  }
  expect_cases({
      {"x-custom", "Gzip, deflate", false},  // byte for byte only
      {"x-custom", "KEEP-ALIVE", false},
      {"x-custom", "0 ", false},
      {"x-custom", "", false},  // the empty value is not a common value
      {"x-custom", "abc", false},
      {"accept-encoding", "Gzip, deflate", true},  // not common, but well formed for its name
  });
}

TEST(HeaderSafety, NamesAreMatchedInLowerCase) {
  expect_cases({
      {"Content-Length", "1234", true},
      {"CONTENT-LENGTH", "1234", true},
      {"content-length", "12a", false},
      {"content-length ", "1234", false},
      {"Content-Lengthx", "1234", false},
  });
}

TEST(HeaderSafety, EmptyValuePerCheck) {
  for (const std::string_view name :
       {"accept-language", "content-language", "accept-encoding", "content-encoding", "accept", "content-type",
        "content-length", "host", "authorization", "pragma", "connection"})
    EXPECT_TRUE(header_is_safe(name, "")) << name;
  for (const std::string_view name : {"if-modified-since", "if-unmodified-since", "origin", "if-none-match", "x-a"})
    EXPECT_FALSE(header_is_safe(name, "")) << name;
}

TEST(HeaderSafety, WeightedTokenList) {
  expect_cases({
      {"accept-language", "en-US,en;q=0.9", true},
      {"accept-language", "en;q=0.55", true},
      {"accept-language", "en;q=0.555", true},
      {"accept-language", "en;q=0.5555", false},  // a fourth decimal
      {"accept-language", "en;q=1", true},
      {"accept-language", "en;q=1.000", true},
      {"accept-language", "en;q=1.5", false},  // after 1 only zeros
      {"accept-language", "en;q=2", false},
      {"accept-language", "en;q=0.", true},  // the point alone is a weight
      {"accept-language", "en;q=0..5", false},
      {"accept-language", "en;q=00", false},     // a digit before the point
      {"accept-language", "en;q=0.5;x", false},  // nothing after a weight but space or comma
      {"accept-language", "en;q=0.5, de", true},
      {"accept-language", "en;", false},  // incomplete parameter at the end
      {"accept-language", "en;q", false},
      {"accept-language", "en;q=", false},
      {"accept-language", "en; q=0.5", true},
      {"accept-language", "en;Q=0.5", false},  // only a lower-case q
      {"accept-language", "en ;q=0.5", true},
      {"accept-language", "*", true},
      {"accept-language", "*;q=0.1", true},
      {"accept-language", "**", false},
      {"accept-language", "9en", false},  // a token starts with a letter
      {"accept-language", " , ,en", true},
      {"accept-language", "en_US", false},
      {"accept-language", "en\tUS", false},  // space only, not tab
      {"content-encoding", "gzip, br", true},
      {"content-encoding", "gzip br", false},  // a token after a space needs a comma first
      {"accept-encoding", "gzip;q=1.0, identity; q=0.5, *;q=0", true},
      {"accept-language", "fr-\xC3\xA9", false},  // nothing outside ASCII
  });
}

TEST(HeaderSafety, MediaRangeList) {
  expect_cases({
      {"accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,*/*;q=0.8", true},
      {"accept", "text/html;q=", true},  // an empty weight is accepted here
      {"accept", "text/html;q=.", true},
      {"accept", "text/html;q=.5", false},      // no whole part before the decimals
      {"accept", "text/html;q=0.5;q=1", true},  // parameters after a weight
      {"accept", "text/html;q=1.0 , */*", true},
      {"accept", "text/html;q=1.01", false},
      {"accept", "text/html;level=1", false},  // only the q parameter
      {"accept", "text/html;", false},
      {"accept", "text/html; ", false},
      {"accept", "text", false},
      {"accept", "text/", false},
      {"accept", "*", false},
      {"accept", "*/*", true},
      {"accept", "*/html", true},
      {"accept", "*/", false},
      {"accept", "text/*", true},
      {"accept", "text/vnd.x", false},  // "." is not allowed
      {"accept", "+x/-y", true},
      {"accept", "1text/html", false},
      {"accept", "text/html <script>", false},
  });
}

TEST(HeaderSafety, MediaType) {
  expect_cases({
      {"content-type", "multipart/form-data; boundary=----abc", true},
      {"content-type", "application/vnd.api+json", false},
      {"content-type", "text/html; charset=utf-8", true},
      {"content-type", "text/html;", true},  // a trailing ";" is accepted
      {"content-type", "text/html; charset=", false},
      {"content-type", "text/html; charset", false},
      {"content-type", "text/html; 1charset=x", false},
      {"content-type", "text/plain; a=\"x y;z\"", true},
      {"content-type", "text/plain; a=\"x", false},  // an unterminated quote
      {"content-type", "text/plain; a=\"x\" ; b=c", true},
      {"content-type", "text/plain; a=\"x\\\"y\"", true},  // an escaped quote stays inside
      {"content-type", "text/plain; a=\"x\\\"", false},
      {"content-type", "text/plain; a=\"\\", false},
      {"content-type", "text/plain; a=\"\xC3\xA9\"", false},
      {"content-type", "text/*", true},
      {"content-type", "text", false},
      {"content-type", "  text/plain", true},
      {"content-type", "text/plain x", false},
  });
}

// In a quoted value a backslash escapes the character after it, so an escaped backslash cannot turn
// the closing quote into content: what follows the quote is judged again, and a script is not safe.
TEST(HeaderSafety, QuotedPairCannotHideTheRestOfAValue) {
  expect_cases({
      {"content-type", "a/b; a=\"x\\\\\" <script>\"", false},
      {"content-type", "a/b; a=\"x\\\\\"", true},
      {"content-type", "a/b; a=\"x\\\\\" ; c=d", true},
  });
}

TEST(HeaderSafety, HttpDate) {
  expect_cases({
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"if-unmodified-since", "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"if-modified-since", "Sun,  06 Nov 1994 08:49:37 GMT", false},  // two spaces after the comma
      {"if-modified-since", "  Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 G M T ", true},
      {"if-modified-since", "Xyz, 99 Abc 0000 99:99:99 QQQ", true},  // names and ranges are not checked
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 GMTX", false},
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 GM", false},
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37", false},
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 ", false},
      {"if-modified-since", "Sun, 06 Nov 94 08:49:37 GMT", false},
      {"if-modified-since", "Sunday, 06-Nov-94 08:49:37 GMT", false},
      {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 +0000", false},
      {"if-modified-since", "   ", false},
  });
}

TEST(HeaderSafety, CharacterSetChecks) {
  expect_cases({
      {"host", "example.com:8080", true},
      {"host", "[::1]:80", false},
      {"host", "exa mple.com", false},
      {"authorization", "Basic dXNlcjpwYXNz", true},
      {"authorization", "Bearer a.b.c", false},
      {"authorization", "Basic dXNl+/cjpw=", true},
      {"pragma", "no-cache", true},
      {"connection", "Upgrade", true},
      {"connection", "keep-alive, Upgrade", false},
      {"content-length", "-1", false},
  });
}

TEST(HeaderSafety, OriginAndEntityTag) {
  expect_cases({
      {"origin", "https://www.example-1.com:8443", true},
      {"origin", "http://localhost", true},
      {"origin", "https://", true},
      {"origin", "http://", true},
      {"origin", "http:/", false},
      {"origin", "HTTPS://www.example.com", false},  // the prefix is compared exactly
      {"origin", "https://a.b/path", false},
      {"origin", "null", false},
      {"if-none-match", "W/\"123-456\"", true},
      {"if-none-match", "W/\"", true},
      {"if-none-match", "*", true},
      {"if-none-match", "\"abc\"", false},  // strong tags are left to the rules
      {"if-none-match", "W/\"abc\"", false},
      {"if-none-match", "w/\"1\"", false},
      {"if-none-match", "W/", false},
  });
}

TEST(HeaderSafety, UnknownNamesAreNeverSafeBeyondTheCommonValues) {
  expect_cases({
      {"x-custom", "1234", false},
      {"referer", "https://example.com", false},
      {"user-agent", "Mozilla/5.0", false},
      {"", "1234", false},
  });
}

TEST(HeaderSafety, LongValuesAreOnePass) {
  EXPECT_TRUE(header_is_safe("accept-language", std::string(1 << 20, 'a')));
  EXPECT_FALSE(header_is_safe("accept-language", std::string(1 << 20, 'a') + "<"));
  EXPECT_TRUE(header_is_safe("content-type", "a/b; c=\"" + std::string(1 << 20, '\\') + "\""));
}

}  // namespace
}  // namespace torvane
