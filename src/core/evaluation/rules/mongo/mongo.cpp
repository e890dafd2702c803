#include "core/evaluation/rules/mongo/mongo.h"

namespace torvane::mongo {

namespace {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
class NosqlInjectionMongoRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 5; }
  std::uint16_t input_type_mask() const override { return 61279; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override {
    (void)matches;
    return 10.0;
  }
};

}  // namespace

const Rule& rule() {
  static const NosqlInjectionMongoRule instance;
  return instance;
}

}  // namespace torvane::mongo
