/*
 * Checks is_method_tampering against every known HTTP method, in upper case and in lower case, and
 * against near misses. It then checks that the method-tampering rule applies only to Method input
 * and that its evaluate reports nothing. A method counts as known only when it matches a listed
 * name exactly, apart from the case of ASCII letters.
 */
#include "core/evaluation/rules/method_tampering/method_tampering.h"

#include <gtest/gtest.h>

#include <string>

#include "core/agent_config/definitions.h"

namespace torvane::method_tampering {
namespace {

TEST(MethodTampering, KnownMethodsInAnyAsciiCase) {
  for (const std::string_view method : {"GET",
                                        "PUT",
                                        "ACL",
                                        "POST",
                                        "HEAD",
                                        "COPY",
                                        "LOCK",
                                        "MOVE",
                                        "LABEL",
                                        "MERGE",
                                        "MKCOL",
                                        "PATCH",
                                        "TRACE",
                                        "DELETE",
                                        "REPORT",
                                        "SEARCH",
                                        "UNLOCK",
                                        "UPDATE",
                                        "CHECKIN",
                                        "CONNECT",
                                        "OPTIONS",
                                        "CHECKOUT",
                                        "PROPFIND",
                                        "PROPPATCH",
                                        "MKACTIVITY",
                                        "MKCALENDAR",
                                        "ORDERPATCH",
                                        "UNCHECKOUT",
                                        "MKWORKSPACE",
                                        "VERSION-CONTROL",
                                        "BASELINE-CONTROL"}) {
    EXPECT_FALSE(is_method_tampering(method)) << method;
    std::string lower(method);
    // Only A to Z are lowered, so "-" in names such as VERSION-CONTROL stays as it is. Both
    // spellings must count as known.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_FALSE(is_method_tampering(lower)) << lower;
  }
}

TEST(MethodTampering, Attempts) {
  struct Case {
    std::string_view method;
    bool tampering;
  };
  // Mixed case is accepted, but any change to the bytes makes the method tampering: an extra or
  // missing letter, a space, an underscore for a hyphen, a NUL byte, or a non-ASCII letter.
  const Case cases[] = {
      {"Get", false},
      {"gEt", false},
      {"GETS", true},
      {"FOO", true},
      {"", true},
      {"GE", true},    // shorter than 3 bytes
      {" GET", true},  // nothing is trimmed
      {"GET ", true},
      {"VERSION_CONTROL", true},
      {"BASELINE-CONTROLS", true},  // 17 bytes
      {"ABCDEFGHIJKL", true},       // no known method has 12 bytes
      {"ABCDEFGHIJKLMNOP", true},
      {"G\xC3\x89T", true},  // only ASCII letters are folded
      {std::string_view("GET\0", 4), true},
      {std::string_view("PUT\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), true},  // the zero padding is not a method
  };
  // When a case fails, the method is printed next to the failure so it can be told apart from the
  // others.
  for (const Case& c : cases) EXPECT_EQ(is_method_tampering(c.method), c.tampering) << c.method;
}

TEST(MethodTampering, TheRuleReportsNothing) {
  const Rule& r = rule();
  EXPECT_EQ(r.id(), RuleId::MethodTampering);
  EXPECT_TRUE(r.applies_to(InputType::Method));
  EXPECT_FALSE(r.applies_to(InputType::ParameterValue));
  // evaluate returns nullopt even for "FOO", which is_method_tampering flags above, so this rule
  // yields no matches through evaluate.
  EXPECT_EQ(r.evaluate(config_for(r), "FOO", compute_traits("FOO", 7)), std::nullopt);
}

}  // namespace
}  // namespace torvane::method_tampering
