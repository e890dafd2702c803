#include "core/evaluation/rules/mongo/mongo.h"

#include "base/once.h"

namespace torvane::mongo {

namespace {

constexpr std::uint8_t KIND = 1;

// TRUE-CLAUSE-1's pattern is an alternation of empty branches: it matches every text, so the
// signature fires on every input that meets its prerequisites (a vertical bar and a quote).
// clang-format off
constexpr StaticSignature SIGNATURES[] = {
    {"TRUE-CLAUSE-1", "||", 7, U"|", U"'\"`", {}, KIND, 0},
    {"MONGO-SLEEP",
     "(?s)sleep\\s*\\(\\s*(?:(?:(0x|0b)?[\\da-fA-F]+|Infinity|Number.MAX_SAFE_INTEGER|Number.MIN_SAFE_INTEGER)\\s*"
     "([+\\-/*])?\\s*)+\\)",
     7, U"()", {}, {}, KIND, 1},
};
// clang-format on

constexpr std::uint16_t INPUT_TYPES =
    input_types({InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue,
                 InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
                 InputType::UrlParameter, InputType::XmlValue, InputType::RawBody});

// An input of letters and digits alone holds no operator.
constexpr std::uint16_t REQUIRED_CLASSES = CLASSES_BEYOND_ALNUM;

class MongoRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<MongoConfig>(SIGNATURES); }
  std::uint8_t index() const override { return 5; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    const auto& own = config_as<MongoConfig>(config);
    if (s.size() < own.min_length) return std::nullopt;
    return match_signatures(own.signatures, s, traits.ascii_set, traits.input_type);
  }

  double score(std::span<const RuleMatch> matches) const override { return score_nosql_injection_mongo(matches); }
};

}  // namespace

std::span<const StaticSignature> signature_table() { return SIGNATURES; }

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new MongoRule(); }};
  return instance.get();
}

}  // namespace torvane::mongo
