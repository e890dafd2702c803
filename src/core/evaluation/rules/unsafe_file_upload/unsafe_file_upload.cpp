#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

namespace torvane::unsafe_file_upload {

namespace {

// Identity only: the detection of this rule is not built yet, so it reports nothing.
class UnsafeFileUploadRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<EmptyRuleConfig>(); }
  std::uint8_t index() const override { return 0; }
  std::uint16_t input_type_mask() const override { return 1u << 12; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<EmptyRuleConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override {
    return score_unsafe_file_upload(matches);
  }
};

}  // namespace

const Rule& rule() {
  static const UnsafeFileUploadRule instance;
  return instance;
}

}  // namespace torvane::unsafe_file_upload
