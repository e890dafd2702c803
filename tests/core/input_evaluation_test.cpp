#include "core/evaluation/input_analysis/input.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

const std::vector<RuleId> ALL_RULES = {RuleId::UnsafeFileUpload, RuleId::PathTraversal, RuleId::ReflectedXss,
                                       RuleId::SqlInjection, RuleId::CmdInjection, RuleId::NosqlInjectionMongo,
                                       RuleId::BotBlocker, RuleId::SsjsInjection, RuleId::MethodTampering,
                                       RuleId::PrototypePollution};

TEST(SingleInputEvaluation, BinaryInputsReachNoRule) {
  const std::string blob(5000, 'A');
  for (bool worth_watching : {false, true})
    EXPECT_TRUE(evaluate_single_input(blob, InputType::ParameterValue, ALL_RULES, worth_watching).empty());
}

TEST(SingleInputEvaluation, ValuesThatNameNoRuleArePassedOver) {
  const std::vector<RuleId> odd = {static_cast<RuleId>(3), static_cast<RuleId>(0), static_cast<RuleId>(1024)};
  EXPECT_TRUE(evaluate_single_input("x' or 1=1 --", InputType::ParameterValue, odd, false).empty());
}

}  // namespace
}  // namespace torvane
