/*
 * Flags an input whose entire value is a property name that reaches an object's prototype, for the
 * input types gathered in INPUT_TYPES. evaluate passes the value and its input type to
 * names_prototype and reports the single MATCH on a hit. The configuration and the worth-watching
 * hooks play no part in the result. rule() hands callers the rule through a static Once holder.
 */
#include "core/evaluation/rules/prototype_pollution/prototype_pollution.h"

#include "base/once.h"

namespace torvane::prototype_pollution {

namespace {

constexpr RuleMatch MATCH{"PROTO-POLLUTION-1", 3};

bool names_prototype(std::string_view s, std::uint8_t input_type) {
  // Only lengths 9 to 11 reach the string comparisons; every accepted name is 9 or 11 bytes long.
  if (s.size() != 9 && s.size() != 10 && s.size() != 11) return false;
  if (input_type == static_cast<std::uint8_t>(InputType::JsonKey))
    return s == "prototype" || s == "__proto__" || s == "constructor";
  return s == "__proto__";
}

constexpr std::uint16_t INPUT_TYPES = input_types(
    {InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue, InputType::JsonKey,
     InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
     InputType::UrlParameter, InputType::MultipartName, InputType::XmlValue, InputType::RawBody});

class PrototypePollutionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<PrototypePollutionConfig>(); }
  std::uint8_t index() const override { return 9; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  // The configuration holds nothing and is not read.
  std::optional<Matches> evaluate(const RuleConfig&, std::string_view s, const InputTraits& traits) const override {
    // This is whole-value, case-sensitive equality: "__proto__" as a header value matches, but
    // "x__proto__" and "__PROTO__" do not.
    if (!names_prototype(s, traits.input_type)) return std::nullopt;
    return Matches{MATCH};
  }

  double score(std::span<const RuleMatch> matches) const override { return score_any_match(matches); }
};

}  // namespace

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new PrototypePollutionRule(); }};
  return instance.get();
}

}  // namespace torvane::prototype_pollution
