// A rule whose evaluation reports nothing and whose configuration holds nothing: bot-blocker and
// method-tampering (their findings come from their own checks), and the rules whose detection is not
// built yet. Only its identity is its own.
//
// Rule objects are created once and never destroyed (host threads may evaluate while the process exits).
#pragma once

#include "core/evaluation/rules/rule.h"

namespace torvane {

class SilentRule final : public MaskedRule {
 public:
  using ScoreFunction = double (*)(std::span<const RuleMatch>);

  constexpr SilentRule(std::uint8_t index, std::uint16_t input_type_mask, bool has_worth_watching, ScoreFunction score)
      : index_(index), input_type_mask_(input_type_mask), has_worth_watching_(has_worth_watching), score_(score) {}

  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return index_; }
  std::uint16_t input_type_mask() const override { return input_type_mask_; }
  bool has_worth_watching() const override { return has_worth_watching_; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override { return score_(matches); }

 private:
  std::uint8_t index_;
  std::uint16_t input_type_mask_;
  bool has_worth_watching_;
  ScoreFunction score_;
};

}  // namespace torvane
