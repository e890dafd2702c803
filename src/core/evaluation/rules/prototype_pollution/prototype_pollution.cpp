#include "core/evaluation/rules/prototype_pollution/prototype_pollution.h"

namespace torvane::prototype_pollution {

namespace {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
class PrototypePollutionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 9; }
  std::uint16_t input_type_mask() const override { return 0x7FFEu & ~(1u << 7); }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override {
    return score_any_match(matches);
  }
};

}  // namespace

const Rule& rule() {
  static const PrototypePollutionRule instance;
  return instance;
}

}  // namespace torvane::prototype_pollution
