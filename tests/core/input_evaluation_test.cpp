#include "core/evaluation/input_analysis/input.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

const std::vector<RuleId> ALL_RULES = {RuleId::UnsafeFileUpload, RuleId::PathTraversal, RuleId::ReflectedXss,
                                       RuleId::SqlInjection, RuleId::CmdInjection, RuleId::NosqlInjectionMongo,
                                       RuleId::BotBlocker, RuleId::SsjsInjection, RuleId::MethodTampering,
                                       RuleId::PrototypePollution};

// Each blob ends in a SQL injection that the rules report on its own, so only the binary-data
// detector keeps them from a finding.
TEST(SingleInputEvaluation, BinaryInputsReachNoRule) {
  const std::string attack = "'union(select(password)from(users))";
  std::string base64_pad;
  for (int i = 0; i < 1250; ++i) base64_pad += "QUJD";
  const std::string blobs[] = {
      "data:image/png;base64," + base64_pad + attack,                     // a base64 data URI
      std::string(64, 'f') + std::string(4096, '0') + attack,            // hexadecimal
  };
  for (bool worth_watching : {false, true}) {
    ASSERT_FALSE(evaluate_single_input(attack, InputType::ParameterValue, ALL_RULES, worth_watching).empty());
    for (const std::string& blob : blobs) {
      ASSERT_GE(blob.size(), 4096u);
      EXPECT_TRUE(evaluate_single_input(blob, InputType::ParameterValue, ALL_RULES, worth_watching).empty())
          << blob.substr(0, 30);
    }
  }
}

TEST(SingleInputEvaluation, ValuesThatNameNoRuleArePassedOver) {
  const std::vector<RuleId> odd = {static_cast<RuleId>(3), static_cast<RuleId>(0), static_cast<RuleId>(1024)};
  EXPECT_TRUE(evaluate_single_input("x' or 1=1 --", InputType::ParameterValue, odd, false).empty());
}

}  // namespace
}  // namespace torvane
