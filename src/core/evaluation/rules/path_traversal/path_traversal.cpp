#include "core/evaluation/rules/path_traversal/path_traversal.h"

namespace torvane::path_traversal {

namespace {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
class PathTraversalRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 1; }
  std::uint16_t input_type_mask() const override { return 12158; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override {
    return score_signature_rule(matches);
  }
};

}  // namespace

const Rule& rule() {
  static const PathTraversalRule instance;
  return instance;
}

}  // namespace torvane::path_traversal
