/*
 * Defines the path-traversal rule from four regex signatures, the input types it covers and a
 * class prerequisite. rule() builds a single PathTraversalRule on first use. Its config() builds a
 * PathTraversalConfig from the signature table. evaluate rejects an input lacking a special or
 * non-ASCII character, then one shorter than the config's minimum length. Any remaining input goes
 * whole to match_signatures, along with its ASCII set and input type. Scoring is left to
 * score_signature_rule.
 */
#include "core/evaluation/rules/path_traversal/path_traversal.h"

#include <array>

#include "base/once.h"

namespace torvane::path_traversal {

namespace {

// Every signature in the table carries this kind and this flag.
constexpr std::uint8_t KIND = 2;
constexpr std::uint8_t FLAG = 1;

// "UriPath", and 0 (no input type): the URI path is a path by nature.
constexpr std::array<std::uint8_t, 2> URI_PATH_AND_NONE = {10, 0};

// clang-format off
// Fields: identifier, pattern, minimum length, all of, any of, excluded input types, kind, flag.
constexpr StaticSignature SIGNATURES[] = {
    {"10A-1-0A", R"re((?:^|\s)(?:(?:file|res|telnet|nntp|news|mailto|chrome|wyciwyg)\s*:\s*[%&#xu/]))re", 5, U":", {},
     URI_PATH_AND_NONE, KIND, FLAG},
    {"10A-1-0B", R"re((?:^|\s)\/(?:home|usr|var|etc|proc|opt|s?bin|local|dev|tmp|kern|[br]oot|%[a-z_-]{3,}%)\/)re", 5,
     U"/", {}, URI_PATH_AND_NONE, KIND, FLAG},
    {"10A-1-1",
     R"re((?:\.\.[\\/])|(?i:(?:[\\/]AppData[\\/](?:Local|LocalLow|Roaming)[\\/]Microsoft))|(?i:[\\/]\$mft)|)re"
     R"re((?i:[\\/](?:Windows|System32|winnt|progra~\d|program files(?:\s+\(x86\))?)[\\/])|)re"
     R"re((?:[\\]{2}(([\w.-]{2,})|([a-f0-9:]){10,})\\[\w]+\$\\)|([\\/]{2}(\?|\.)[\\/])|)re"
     R"re([\\/](?i:(web|app).config|inetpub|localstart\.asp|boot\.ini|access_log|error_log|error\.log|access\.log))re",
     3, {}, U"/\\.", URI_PATH_AND_NONE, KIND, FLAG},
    {"3000-12",
     R"re(([\\/]WEB\-INF[\\/])|(?:/etc/+(?:group|hosts|init|inetd\.conf|passwd|profile|rc|resolv\.conf|securetty|)re"
     R"re(services|shadow|shells|ssh/|xinetd\.conf)))re",
     3, {}, U"/\\", {}, KIND, FLAG},
};
// clang-format on

constexpr std::uint16_t INPUT_TYPES =
    input_types({InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue,
                 InputType::JsonKey, InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue,
                 InputType::UriPath, InputType::UrlParameter, InputType::XmlValue});

// A path needs a separator, a dot or a character beyond ASCII.
constexpr std::uint16_t REQUIRED_CLASSES = CLASS_NON_ASCII | CLASS_SPECIAL;

class PathTraversalRule final : public MaskedRule {
 public:
  // Each call builds a new config, owned by the caller, from SIGNATURES.
  std::unique_ptr<const RuleConfig> config() const override {
    return std::make_unique<PathTraversalConfig>(SIGNATURES);
  }
  std::uint8_t index() const override { return 1; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  // The signatures run over the whole input.
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    // This bit test comes before the config is read. Letters, digits and horizontal whitespace
    // alone set neither class: "abc def" is dropped, while "../x" sets CLASS_SPECIAL and goes on.
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    const auto& own = config_as<PathTraversalConfig>(config);
    // The minimum length is read from the config rather than a constant, so it is 3 unless the
    // config object is changed.
    if (s.size() < own.min_length) return std::nullopt;
    return match_signatures(own.signatures, s, traits.ascii_set, traits.input_type);
  }

  double score(std::span<const RuleMatch> matches) const override { return score_signature_rule(matches); }
};

}  // namespace

// The table as declared, in order, before any matching.
std::span<const StaticSignature> signature_table() { return SIGNATURES; }

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new PathTraversalRule(); }};
  return instance.get();
}

}  // namespace torvane::path_traversal
