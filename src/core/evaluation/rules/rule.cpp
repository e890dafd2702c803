/*
 * Maps rule identifiers and input type codes to names, turns a rule's matches into its score, and
 * builds the registry of the ten rules on first use. Each RuleId is a single bit, and that bit's
 * position indexes both RULE_NAMES and the registry, so rule_position is the one check behind both
 * rule_name and rule_for. Every scoring function counts the matches by kind with KindCounts and
 * maps those counts to a fixed score.
 */
#include "core/evaluation/rules/rule.h"

#include <bit>

#include "base/once.h"
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"
#include "core/evaluation/rules/cmd_injection/cmd_injection.h"
#include "core/evaluation/rules/method_tampering/method_tampering.h"
#include "core/evaluation/rules/mongo/mongo.h"
#include "core/evaluation/rules/path_traversal/path_traversal.h"
#include "core/evaluation/rules/prototype_pollution/prototype_pollution.h"
#include "core/evaluation/rules/reflected_xss/reflected_xss.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"
#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"
#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

namespace torvane {

namespace {

// The order follows bit position: entry n names the rule whose RuleId is 1 << n, and it must match
// the registry order below.
constexpr std::array<std::string_view, RULE_COUNT> RULE_NAMES = {
    "unsafe-file-upload",    "path-traversal", "reflected-xss",  "sql-injection",    "cmd-injection",
    "nosql-injection-mongo", "bot-blocker",    "ssjs-injection", "method-tampering", "prototype-pollution"};

// Indexed by type code minus one, because the codes start at 1.
constexpr std::array<std::string_view, 14> INPUT_TYPE_NAMES = {
    "CookieName",   "CookieValue",    "HeaderKey", "HeaderValue",  "JsonKey",       "JsonValue", "Method",
    "ParameterKey", "ParameterValue", "UriPath",   "UrlParameter", "MultipartName", "XmlValue",  "RawBody"};

// The position of a value's single bit when it names one of the ten rules.
std::optional<unsigned> rule_position(std::int64_t value) {
  // bits & (bits - 1) clears the lowest bit: a single-bit test without a population count, which
  // compiles to a libgcc call on targets without a popcount instruction.
  const auto bits = static_cast<std::uint64_t>(value);
  // For 4, 4 & 3 is 0, so it passes as a single bit; for 6, 6 & 5 is 4, so it is rejected. Zero
  // and negative values are turned away before the test.
  if (value <= 0 || (bits & (bits - 1)) != 0) return std::nullopt;
  const unsigned position = static_cast<unsigned>(std::countr_zero(bits));
  // A single bit at position 10 or above, such as 1024, names no rule.
  if (position >= RULE_COUNT) return std::nullopt;
  return position;
}

}  // namespace

std::string_view rule_name(std::int16_t value) {
  const auto position = rule_position(value);
  return position ? RULE_NAMES[*position] : "invalid-rule";
}

std::string_view rule_name(RuleId rule) { return rule_name(static_cast<std::int16_t>(rule)); }

std::optional<InputType> input_type_from_code(std::uint64_t code) {
  if (code < 1 || code > 14) return std::nullopt;
  return static_cast<InputType>(code);
}

std::string_view input_type_name(InputType type) { return INPUT_TYPE_NAMES[static_cast<std::size_t>(type) - 1]; }

KindCounts::KindCounts(std::span<const RuleMatch> matches) {
  for (const RuleMatch& match : matches) {
    switch (match.kind) {
      case 0:
        ++k0;
        break;
      case 1:
        ++k1;
        break;
      case 2:
        ++k2;
        break;
      // Every kind above 2 is counted as kind 3.
      default:
        ++k3;
        break;
    }
  }
}

double score_sql_injection(std::span<const RuleMatch> matches) {
  const KindCounts k(matches);
  if (k.k3 > 0) return 90.0;
  // Kind 2 together with any kind 0 or 1 scores 90, kind 2 alone scores 60, more than three kind 0
  // or 1 matches score 10, and otherwise the score is the kind-0 count, so two kind-0 matches
  // score 2.
  if (k.k2 > 0 && k.k0 + k.k1 > 0) return 90.0;
  if (k.k2 > 0) return 60.0;
  if (k.k0 + k.k1 > 3) return 10.0;
  return static_cast<double>(k.k0);
}

double score_signature_rule(std::span<const RuleMatch> matches) {
  const KindCounts k(matches);
  if (k.k3 > 0 || k.k2 > 0) return 90.0;
  return k.k1 > 0 ? 10.0 : 0.0;
}

double score_reflected_xss(std::span<const RuleMatch> matches) {
  const KindCounts k(matches);
  if (k.k3 > 0) return 90.0;
  // The same pairing as SQL injection gives 90; any kind 2 or kind 1 otherwise gives only 10, and
  // kind 0 alone gives 0.
  if (k.k2 > 0 && k.k0 + k.k1 > 0) return 90.0;
  return (k.k2 > 0 || k.k1 > 0) ? 10.0 : 0.0;
}

double score_unsafe_file_upload(std::span<const RuleMatch> matches) {
  const KindCounts k(matches);
  return (k.k3 > 0 || k.k2 > 0) ? 90.0 : 0.0;
}

double score_nosql_injection_mongo(std::span<const RuleMatch>) { return 10.0; }

double score_any_match(std::span<const RuleMatch> matches) { return matches.empty() ? 0.0 : 90.0; }

const std::array<const Rule*, RULE_COUNT>& rule_registry() {
  using Registry = std::array<const Rule*, RULE_COUNT>;
  // Built on the first call. The positions must match RULE_NAMES and each rule's index(), because
  // rule_for looks up by bit position.
  static constinit Once<Registry> RULE_REGISTRY{[] {
    return new Registry{&unsafe_file_upload::rule(), &path_traversal::rule(), &reflected_xss::rule(),
                        &sql_injection::rule(),      &cmd_injection::rule(),  &mongo::rule(),
                        &bot_blocker::rule(),        &ssjs_injection::rule(), &method_tampering::rule(),
                        &prototype_pollution::rule()};
  }};
  return RULE_REGISTRY.get();
}

const Rule* rule_for(std::int64_t value) {
  const auto position = rule_position(value);
  return position ? rule_registry()[*position] : nullptr;
}

const Rule* rule_for(RuleId rule) { return rule_for(static_cast<std::int64_t>(rule)); }

}  // namespace torvane
