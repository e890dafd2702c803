#include "core/evaluation/rules/reflected_xss/reflected_xss.h"

#include <fmt/format.h>

#include "base/once.h"
#include "core/evaluation/rules/reflected_xss/html_unescape.h"
#include "core/evaluation/rules/reflected_xss/js_escape.h"

namespace torvane::reflected_xss {

namespace {

constexpr std::size_t SHORT_INPUT = 16;  // bytes
constexpr std::size_t SHORTEST_JS_ESCAPE = 4;

std::vector<CompiledXssDefinition> compile_definitions(std::span<const XssDefinition> table) {
  std::vector<CompiledXssDefinition> compiled;
  compiled.reserve(table.size());
  for (const XssDefinition& definition : table) compiled.emplace_back(definition);
  return compiled;
}

// Each keyword once, compared exactly (a linear search), with the definitions that list it.
XssKeywords collect_keywords(std::span<const XssDefinition> table) {
  XssKeywords keywords;
  for (std::uint32_t j = 0; j < table.size(); ++j) {
    for (const std::string_view k : table[j].keywords) {
      const auto known = std::ranges::find(keywords.texts, k);
      if (known != keywords.texts.end()) {
        keywords.definitions[static_cast<std::size_t>(known - keywords.texts.begin())].push_back(j);
      } else {
        keywords.texts.push_back(k);
        keywords.definitions.push_back({j});
      }
    }
  }
  return keywords;
}

const text::LiteralSearcher& short_input_searcher() {
  static constinit Once<text::LiteralSearcher> instance{
      [] { return new text::LiteralSearcher(short_input_keywords(), text::MatchKind::Standard, true); }};
  return instance.get();
}

constexpr std::uint16_t INPUT_TYPES =
    input_types({InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
                 InputType::UrlParameter, InputType::XmlValue});

// An input without markup characters has nothing to echo into a page.
constexpr std::uint16_t REQUIRED_CLASSES = CLASS_MARKUP;

class ReflectedXssRule final : public MaskedRule {
 public:
  // Built once, at start-up: the fixed table must hold the keywords it is known to hold.
  std::unique_ptr<const RuleConfig> config() const override {
    auto config = std::make_unique<ReflectedXssConfig>(definition_table());
    if (config->keywords.texts.size() != DISTINCT_KEYWORD_COUNT)
      throw Failure(fmt::format("reflected-xss: {} distinct keywords, expected {}", config->keywords.texts.size(),
                                DISTINCT_KEYWORD_COUNT));
    return config;
  }
  std::uint8_t index() const override { return 2; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    // 1. None of the markup characters: nothing to echo into a page.
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    // 2. A short input must hold one of the short-input keywords.
    if (s.size() <= SHORT_INPUT && !short_input_searcher().is_match(s)) return std::nullopt;

    // 3, 4. Unescaping, each pass only when the input's own characters show that its escapes can
    // be present.
    const AsciiSet& chars = traits.ascii_set;
    std::string_view t = s;
    std::optional<std::string> js_decoded, html_decoded;
    if (chars.contains('\\') && (chars.contains('u') || chars.contains('x')) && s.size() >= SHORTEST_JS_ESCAPE) {
      js_decoded = js_unescape(s);
      if (js_decoded) t = *js_decoded;
    }
    if (chars.contains('&') && (chars.contains('#') || chars.contains(';'))) {
      html_decoded = html_unescape(t);
      if (html_decoded) t = *html_decoded;
    }

    // 5, 6. The definitions, with their prerequisites judged on the input as received.
    return match(config_as<ReflectedXssConfig>(config), t, chars);
  }

  double score(std::span<const RuleMatch> matches) const override { return score_reflected_xss(matches); }
};

}  // namespace

ReflectedXssConfig::ReflectedXssConfig(std::span<const XssDefinition> table)
    : definitions(compile_definitions(table)),
      keywords(collect_keywords(table)),
      keyword_searcher(keywords.texts, text::MatchKind::LeftmostLongest, true) {}

std::vector<std::string_view> definition_patterns() {
  std::vector<std::string_view> patterns;
  for (const XssDefinition& definition : definition_table())
    if (definition.method == MatchMethod::PatternAnywhere || definition.method == MatchMethod::PatternAfterKeyword)
      patterns.push_back(definition.pattern);
  return patterns;
}

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new ReflectedXssRule(); }};
  return instance.get();
}

}  // namespace torvane::reflected_xss
