// JSON and URL-encoded body evaluation: which strings are judged, as which input type, in which order.
#include <gtest/gtest.h>

#include "core/evaluation/input_analysis/json.h"
#include "core/evaluation/input_analysis/urlencoded.h"

namespace torvane {
namespace {

// A finding reduced to what these tests compare.
struct Finding {
  RuleId rule;
  InputType type;
  double score;
  std::vector<std::string_view> details;
  // The defaulted equality lets EXPECT_EQ compare whole vectors, so both the count and the order
  // of findings are checked.
  bool operator==(const Finding&) const = default;
};

// Keeps the evaluator's order of results, which several tests depend on.
std::vector<Finding> reduced(const std::vector<EvalResult>& results) {
  std::vector<Finding> out;
  for (const EvalResult& r : results) out.push_back({r.rule, r.input_type, r.score, r.details});
  return out;
}

const std::vector<RuleId> POLLUTION = {RuleId::PrototypePollution};
const std::vector<RuleId> SSJS_AND_POLLUTION = {RuleId::SsjsInjection, RuleId::PrototypePollution};

// Checks only prototype pollution unless another rule list is given.
std::vector<Finding> json(std::string_view body, const std::vector<RuleId>& rules = POLLUTION) {
  return reduced(evaluate_json_body(body, rules, false));
}

std::vector<Finding> form(std::string_view body, const std::vector<RuleId>& rules = POLLUTION) {
  return reduced(evaluate_urlencoded_body(body, rules, false));
}

// The same finding is reported as a key or as a value, depending on where the string sits in the
// document.
const Finding PROTO_KEY{RuleId::PrototypePollution, InputType::JsonKey, 90.0, {"PROTO-POLLUTION-1"}};
const Finding PROTO_VALUE{RuleId::PrototypePollution, InputType::JsonValue, 90.0, {"PROTO-POLLUTION-1"}};

TEST(JsonBodyEvaluation, KeysAndStringValues) {
  EXPECT_EQ(json(R"({"__proto__":{"x":1}})"), std::vector<Finding>{PROTO_KEY});
  // Both keys lie on the path to the same object, but each one is judged on its own, giving two
  // key findings.
  EXPECT_EQ(json(R"({"constructor":{"prototype":{}}})"), (std::vector<Finding>{PROTO_KEY, PROTO_KEY}));
  // Two string values give only one finding.
  EXPECT_EQ(json(R"(["constructor","__proto__"])"), std::vector<Finding>{PROTO_VALUE});
  EXPECT_EQ(json(R"({"a":"b"})"), std::vector<Finding>{});
  // A bare top-level string is judged as a value.
  EXPECT_EQ(json(R"("__proto__")"), std::vector<Finding>{PROTO_VALUE});
  // Escapes are not decoded: the key is the 14-character text with the backslash.
  EXPECT_EQ(json(R"({"\u005f_proto__":1,"__Proto__":2})"), std::vector<Finding>{});
}

TEST(JsonBodyEvaluation, FindingsInDocumentOrderThenRuleOrder) {
  // Trace: the first key gives PROTO_KEY and its value gives SSJS-I-NODE-0. Then "k" gives
  // nothing, the nested key gives PROTO_KEY and its value gives SSJS-I-0.
  const std::string_view body = R"j({"__proto__":"require('child_process')","k":[{"__proto__":"while(1)"}]})j";
  const Finding ssjs_node{RuleId::SsjsInjection, InputType::JsonValue, 90.0, {"SSJS-I-NODE-0"}};
  const Finding ssjs_loop{RuleId::SsjsInjection, InputType::JsonValue, 90.0, {"SSJS-I-0"}};
  EXPECT_EQ(json(body, SSJS_AND_POLLUTION), (std::vector<Finding>{PROTO_KEY, ssjs_node, PROTO_KEY, ssjs_loop}));
}

TEST(JsonBodyEvaluation, MalformedBodiesFailWithoutFindings) {
  struct Case {
    std::string_view body;
    std::string_view message;
  };
  const Case cases[] = {
      {R"({"a":1,})", R"(Failed evaluate_input: ParseError { details: "missing key" })"},
      {"", R"(Failed evaluate_input: ParseError { details: "unexpected end of input" })"},
      // Strings before the error were judged and found something; the call still reports nothing.
      {R"(["__proto__",})", R"(Failed evaluate_input: ParseError { details: "unexpected @ ExpectAtom" })"},
      {R"({"__proto__":"x)", R"(Failed evaluate_input: ParseError { details: "Unexpected end of JSON input" })"},
      {"[\"a\nb\"]", R"(Failed evaluate_input: ParseError { details: "Unexpected token \n in JSON at position 4" })"},
  };
  // Every case must throw Failure with exactly this message. Reaching ADD_FAILURE means the call
  // returned normally.
  for (const Case& c : cases) {
    try {
      json(c.body);
      ADD_FAILURE() << "no failure for " << c.body;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST(JsonBodyEvaluation, DeepNestingIsJudgedWithoutRecursion) {
  constexpr std::size_t DEPTH = 1'000'000;
  // A million levels of brackets would exhaust the call stack of a recursive walk. The single
  // string at the bottom must still be found.
  const std::string body = std::string(DEPTH, '[') + "\"__proto__\"" + std::string(DEPTH, ']');
  EXPECT_EQ(json(body), std::vector<Finding>{PROTO_VALUE});
}

TEST(UrlencodedBodyEvaluation, KeysAndValuesAsParameters) {
  const Finding key{RuleId::PrototypePollution, InputType::ParameterKey, 90.0, {"PROTO-POLLUTION-1"}};
  const Finding value{RuleId::PrototypePollution, InputType::ParameterValue, 90.0, {"PROTO-POLLUTION-1"}};
  // Trace: the first key gives a key finding and the value after "b=" gives a value finding. The
  // last pair has no "=", yet it is still judged as a key.
  EXPECT_EQ(form("__proto__=a&b=__proto__&__proto__"), (std::vector<Finding>{key, value, key}));
  EXPECT_EQ(form("%5F%5Fproto%5F%5F=1"), std::vector<Finding>{key});  // decoded before it is judged
  // The key decodes to "__proto__" followed by a NUL byte, which is not flagged.
  EXPECT_EQ(form("__proto__%00=1"), std::vector<Finding>{});
  // Empty pairs, lone separators and ordinary pairs all yield nothing.
  for (const std::string_view nothing : {"", "&&", "=", "&=&", "a=1&b=2"})
    EXPECT_EQ(form(nothing), std::vector<Finding>{});
}

TEST(UrlencodedBodyEvaluation, FindingsInTextOrderThenRuleOrder) {
  const Finding pollution{RuleId::PrototypePollution, InputType::ParameterKey, 90.0, {"PROTO-POLLUTION-1"}};
  const Finding ssjs{RuleId::SsjsInjection, InputType::ParameterValue, 90.0, {"SSJS-I-0"}};
  // Trace: the key gives a pollution finding, "while(1)" gives SSJS-I-0 and "eval(a)" gives
  // SSJS-I-2, in text order.
  EXPECT_EQ(
      form("__proto__=while(1)&x=eval(a)", SSJS_AND_POLLUTION),
      (std::vector<Finding>{pollution, ssjs, {RuleId::SsjsInjection, InputType::ParameterValue, 90.0, {"SSJS-I-2"}}}));
}

}  // namespace
}  // namespace torvane
