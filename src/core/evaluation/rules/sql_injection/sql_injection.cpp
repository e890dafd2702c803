#include "core/evaluation/rules/sql_injection/sql_injection.h"

namespace torvane::sql_injection {

namespace {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
class SqlInjectionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 3; }
  std::uint16_t input_type_mask() const override { return 12126; }
  bool has_worth_watching() const override { return true; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override {
    return score_sql_injection(matches);
  }
};

}  // namespace

const Rule& rule() {
  static const SqlInjectionRule instance;
  return instance;
}

}  // namespace torvane::sql_injection
