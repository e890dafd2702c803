#include "core/evaluation/rules/bot_blocker/bot_blocker.h"

namespace torvane::bot_blocker {

namespace {

// Findings of this rule come from the bot blocker's matcher, which the header and batch paths call
// directly; its evaluate never reports anything.
class BotBlockerRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 6; }
  std::uint16_t input_type_mask() const override { return 1u << 4; }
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
  static const BotBlockerRule instance;
  return instance;
}

}  // namespace torvane::bot_blocker
