// The vocabulary every evaluation path and rule shares: rule identifiers, input types, matches,
// findings, configurations, the rule interface and the registry of the ten rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "core/evaluation/rules/input_traits.h"

namespace torvane {

// One bit per rule; the bit's position is the rule's index and its slot in the registry.
enum class RuleId : std::int16_t {
  UnsafeFileUpload = 1,
  PathTraversal = 2,
  ReflectedXss = 4,
  SqlInjection = 8,
  CmdInjection = 16,
  NosqlInjectionMongo = 32,
  BotBlocker = 64,
  SsjsInjection = 128,
  MethodTampering = 256,
  PrototypePollution = 512,
  Invalid = 0,
};

inline constexpr std::size_t RULE_COUNT = 10;

// "sql-injection", ...; "invalid-rule" for every value that is not one of the ten bits.
std::string_view rule_name(RuleId rule);
std::string_view rule_name(std::int16_t value);

// Input type codes 1..14 ("CookieName" .. "RawBody").
enum class InputType : std::uint8_t {
  CookieName = 1,
  CookieValue = 2,
  HeaderKey = 3,
  HeaderValue = 4,
  JsonKey = 5,
  JsonValue = 6,
  Method = 7,
  ParameterKey = 8,
  ParameterValue = 9,
  UriPath = 10,
  UrlParameter = 11,
  MultipartName = 12,
  XmlValue = 13,
  RawBody = 14,
};

std::optional<InputType> input_type_from_code(std::uint64_t code);
std::string_view input_type_name(InputType type);

// What a rule found: a constant text of the library (never a copy of the input) and a kind 0..3.
struct RuleMatch {
  std::string_view text;
  std::uint8_t kind = 0;
  bool operator==(const RuleMatch&) const = default;
};

using Matches = std::vector<RuleMatch>;

// One finding of an evaluation.
struct EvalResult {
  std::vector<std::string_view> details;
  double score = 0;
  RuleId rule = RuleId::Invalid;
  InputType input_type = InputType::ParameterValue;
};

// A rule's configuration, built once. Each rule derives its own variant; a rule handed another
// rule's variant fails with "bad RuleConfig".
struct RuleConfig {
  virtual ~RuleConfig() = default;
};

// The variant of the rules whose configuration holds nothing.
struct EmptyRuleConfig final : RuleConfig {};

template <typename Variant>
const Variant& config_as(const RuleConfig& config) {
  const auto* own = dynamic_cast<const Variant*>(&config);
  if (own == nullptr) throw Failure("bad RuleConfig");
  return *own;
}

// The rule interface. Rule objects hold no data.
class Rule {
 public:
  virtual ~Rule() = default;
  virtual std::unique_ptr<const RuleConfig> config() const = 0;  // called once, when RULE_CONFIGS is built
  virtual std::uint8_t index() const = 0;
  virtual bool applies_to(InputType type) const = 0;
  virtual bool has_worth_watching() const = 0;
  virtual bool is_worth_watching(const RuleConfig& config, std::string_view input, const InputTraits& traits) const = 0;
  virtual std::optional<Matches> evaluate(const RuleConfig& config, std::string_view input,
                                          const InputTraits& traits) const = 0;
  virtual double score(std::span<const RuleMatch> matches) const = 0;
  // The character classes of which an input must hold at least one for evaluate() to find anything
  // (the rule's first step), 0 when it has no such step: the evaluation loops test them before
  // calling the rule, so that most inputs are turned away without a call per rule.
  virtual std::uint16_t required_classes() const { return 0; }

  RuleId id() const { return static_cast<RuleId>(1 << index()); }
};

// The mask of a list of input types: bit n for type code n.
constexpr std::uint16_t input_types(std::initializer_list<InputType> types) {
  std::uint16_t mask = 0;
  for (const InputType type : types) mask = static_cast<std::uint16_t>(mask | (1u << static_cast<unsigned>(type)));
  return mask;
}

// A rule whose input types are a 16-bit mask over the type codes, tested at bit (type mod 32).
class MaskedRule : public Rule {
 public:
  bool applies_to(InputType type) const final {
    const unsigned bit = static_cast<unsigned>(type) % 32;
    return bit < 16 && ((input_type_mask() >> bit) & 1u) != 0;
  }
  virtual std::uint16_t input_type_mask() const = 0;
};

// The score tables shared by the rules, by the counts of matches of kinds 0..3.
struct KindCounts {
  std::size_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
  explicit KindCounts(std::span<const RuleMatch> matches);
};
double score_sql_injection(std::span<const RuleMatch> matches);
double score_signature_rule(std::span<const RuleMatch> matches);  // cmd, path traversal, ssjs
double score_reflected_xss(std::span<const RuleMatch> matches);
double score_unsafe_file_upload(std::span<const RuleMatch> matches);
double score_nosql_injection_mongo(std::span<const RuleMatch> matches);  // always 10
double score_any_match(std::span<const RuleMatch> matches);  // bot blocker, method tampering, prototype pollution

// The rules selected for one call, in ascending bit order: at most the ten, held inline so that a call
// allocates nothing to list them.
class RuleSelection {
 public:
  // There are only ten rules, each selected at most once.
  void push_back(RuleId rule) noexcept {
    if (size_ < ids_.size()) ids_[size_++] = rule;
  }
  const RuleId* begin() const { return ids_.data(); }
  const RuleId* end() const { return ids_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::span<const RuleId>() const { return {ids_.data(), size_}; }
  bool operator==(const RuleSelection& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  std::array<RuleId, RULE_COUNT> ids_{};
  std::size_t size_ = 0;
};

// The rule for a RuleId: exactly one bit set at a position below 10; otherwise none.
const Rule* rule_for(RuleId rule);
const Rule* rule_for(std::int64_t value);

// The registry, one rule per position.
const std::array<const Rule*, RULE_COUNT>& rule_registry();

}  // namespace torvane
