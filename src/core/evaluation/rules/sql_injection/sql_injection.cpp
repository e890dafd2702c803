/*
 * Defines the sql-injection rule, whose 22 signatures each carry a minimum length and ASCII
 * prerequisites on the input. config() compiles the table into a SqlInjectionConfig and refuses
 * any pattern that holds an assertion. evaluate() needs that config, because it casts the config
 * to SqlInjectionConfig. It first drops inputs made only of letters and digits and inputs shorter
 * than min_length, then hands the compiled signatures to match_in_windows. rule() returns one
 * SqlInjectionRule built through Once, and rule_patterns() lists the regexes the rule uses outside
 * its table.
 */
#include "core/evaluation/rules/sql_injection/sql_injection.h"

#include "base/once.h"
#include "core/evaluation/rules/sql_injection/breakout.h"
#include "core/evaluation/rules/sql_injection/windows.h"
#include "core/evaluation/rules/sql_injection/worth_watching.h"

namespace torvane::sql_injection {

namespace {

// The kind carried by every signature in the table, so each RuleMatch this rule reports has kind
// 3.
constexpr std::uint8_t KIND = 3;

// The comment-start pattern as written in the rule's table; strip_block_comments finds its matches.
constexpr std::string_view COMMENT_START = "/\\*";

// Used as the any_of set of the signatures whose patterns need a quote character, so an input
// holding none of the three skips them without running their pattern.
constexpr std::u32string_view QUOTES = U"\"'`";

// Fields are identifier, pattern, min_length, all_of, any_of, excluded input types, kind and flag.
// Table index is each signature's bit, which also fixes the order of matches. For example,
// DAVA-SQLI-44A is tried only on inputs of 3 or more bytes that contain both '=' and '-'.
constexpr StaticSignature SIGNATURES[] = {
    {"DAVA-SQLI-41C", "(?s)(?i:(?:\\s+having\\s+\\d+\\s*[=<>~]\\s*\\d+))", 9, {}, U"=<>~", {}, KIND, 0},
    {"DAVA-SQLI-44A", "(?s)(?:\\d=\\d\\s*(;\\s*)?--)", 3, U"=-", {}, {}, KIND, 0},
    {"SQLI-UNION-SELECT", "(?s)(?i:union\\s*(?:all|distinct|[(!@]*)?\\s*[(\\[]*\\s*select)", 15, {}, {}, {}, KIND, 0},
    {"DAVA-SQLI-475", "(?s)(?i:load_file|pg_sleep(?:\\s)*\\()", 11, U"(", {}, {}, KIND, 0},
    {"DAVA-SQLI-473",
     "(?s)(?i:(?:(?:select|create|rename|truncate|load|alter|delete|update|insert|desc)\\s+(?:(?:group_)concat|char)"
     "\\s?\\(?)|(?:end\\s*\\);))",
     9, {}, U"(;*)", {}, KIND, 0},
    {"DAVA-SQLI-48A", "(?s)(?i:(?:@[\\w.$]*=\\s*\\(\\s*select))", 8, U"@=", {}, {}, KIND, 0},
    {"DAVA-SQLI-48D", "(?s)(?i:(?:\\d\\s+group\\s+by))", 9, {}, {}, {}, KIND, 0},
    {"SQLI-TABLE-KEYWORDS", "(?s)(?i:(?:drop|alter|update|insert|modify).*?;?\\s*--)", 7, U";", U"-/", {}, KIND, 0},
    {"DAVA-SQLI-48H",
     "(?si)(?:(?:or|\\|\\|)[\\s(]+(?:['\"]{0,1}\\w+['\"]{0,1})[\\s)]*(?:!*=|<>)+[\\s(]*(?:['\"]{0,1}\\w+['\"]{0,1}))",
     7, {}, U"<=>", {}, KIND, 0},
    {"DAVA-SQLI-49B", "(?s)(?i:(?:\\(\\s*select\\s*~?\\w+\\s*\\())", 7, U"(", {}, {}, KIND, 0},
    {"DAVA-SQLI-49F", "(?s)(?i:(?:coalesce\\s*\\(@@))", 10, U"(@", {}, {}, KIND, 0},
    {"DAVA-SQLI-50", "(?s)(?i:(?:(?:select|;)\\s+(?:benchmark|if|sleep)\\s*?\\(\\s*\\(?\\s*))", 5, {}, U"(", {}, KIND, 0},
    {"DAVA-SQLI-51",
     "(?s)(?i:(?:create\\s+function\\s+\\w+\\s+returns)|(?:(?:select|create|rename|truncate|load|alter|delete|update|"
     "insert|desc)\\s*[\\[(]\\w{2,}))",
     7, {}, {}, {}, KIND, 0},
    {"DAVA-SQLI-53",
     "(?s)(?i:(?:procedure\\s+analyse\\s*\\()|(?:;\\s*(?:declare|open)\\s+[\\w-]+)|(?:create\\s+(?:procedure|function)"
     "\\s+\\w+\\s*\\()|(?:declare[^\\w]+[@#]\\s*\\w+)|(?:exec\\s*\\(\\s*@))",
     3, {}, {}, {}, KIND, 0},
    {"DAVA-WAITFOR-DELAY-ATTACK", "(?s)(?i:waitfor\\s+delay\\s+[\"`']+\\s*\\d)", 15, {}, QUOTES, {}, KIND, 0},
    {"DAVA-SQLI-55A", "(?s)(?i:(?:exec\\s+?xp_cmdshell)|(?:from\\W+information_schema\\.))", 16, U"_", {}, {}, KIND, 0},
    {"DAVA-SQLI-2001", "(?s)(?i:insert\\s+into\\s+\\w+\\s+values\\s*\\()", 19, U";(", {}, {}, KIND, 0},
    {"SQLI-UPDATE-SET", "(?s)(?i:update\\s+\\w+\\s+set\\s+\\w+\\s+=)", 12, U";=", {}, {}, KIND, 0},
    {"SQLI-DBO-SELECT", "(?s)(?i:(?:select\\s*.{0,128}[`'\"]dbo[`'\"]))", 12, {}, QUOTES, {}, KIND, 0},
    {"DAVA-SQLI-4002", "(?s)(?i:(?:select\\s+\\*(?:\\s)+from))", 13, U"*", {}, {}, KIND, 0},
    {"DAVA-SQLI-4003", "(?s)(?i:(?:['`\"]\\s+and\\s+[a-z]+\\s+is\\s+(?:null|not null)))", 15, {}, QUOTES, {}, KIND, 0},
    {"SQLI-CONCAT-1", "(?s)(?i:(?:['`\"]\\s*[|][|].{0,128}[|][|]\\s*['`\"]))", 6, {}, U"\"'`|", {}, KIND, 0},
};

constexpr std::uint16_t INPUT_TYPES =
    input_types({InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue,
                 InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
                 InputType::UrlParameter, InputType::XmlValue});

// An input of letters and digits alone holds no SQL.
constexpr std::uint16_t REQUIRED_CLASSES = CLASSES_BEYOND_ALNUM;

class SqlInjectionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override {
    // Building the config compiles every pattern and collects their required literals, and it
    // throws Failure when either step fails.
    auto config = std::make_unique<SqlInjectionConfig>(SIGNATURES);
    // The window search answers for an unchanged window from the whole input (windows.h).
    constexpr std::uint64_t ALL = (std::uint64_t{1} << std::size(SIGNATURES)) - 1;
    // ALL has the low 22 bits set, so every signature must be free of ^ $ \A \z \b \B. The window
    // search depends on this, so a pattern gaining an assertion makes config() throw instead of
    // matching wrongly.
    if (config->signatures.without_assertions() != ALL)
      throw Failure("sql-injection: a signature pattern holds an assertion");
    return config;
  }
  std::uint8_t index() const override { return 3; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  bool has_worth_watching() const override { return true; }

  bool is_worth_watching(const RuleConfig&, std::string_view input, const InputTraits& traits) const override {
    return sql_injection::is_worth_watching(input, traits);
  }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s, const InputTraits& traits) const override {
    // The character-class test comes first because it is the cheapest way to drop an input.
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    const auto& own = config_as<SqlInjectionConfig>(config);
    // The default of 3 equals the smallest minimum length in the table (DAVA-SQLI-44A and
    // DAVA-SQLI-53), so a shorter input could not meet any signature.
    if (s.size() < own.min_length) return std::nullopt;
    return match_in_windows(own.signatures, s, traits);
  }

  double score(std::span<const RuleMatch> matches) const override { return score_sql_injection(matches); }
};

}  // namespace

std::span<const StaticSignature> signature_table() { return SIGNATURES; }

std::vector<std::string_view> rule_patterns() {
  std::vector<std::string_view> all(worth_watching_patterns().begin(), worth_watching_patterns().end());
  // COMMENT_START is only listed here; the stripping code finds comment starts by its own search.
  all.insert(all.end(), {BREAKOUT, COMMENT_START, SEPARATOR_CONTROLS});
  return all;
}

const Rule& rule() {
  // constinit makes the static's initialization happen at compile time, so the rule object itself
  // is created by the lambda when Once runs it.
  static constinit Once<Rule> instance{[] { return new SqlInjectionRule(); }};
  return instance.get();
}

}  // namespace torvane::sql_injection
