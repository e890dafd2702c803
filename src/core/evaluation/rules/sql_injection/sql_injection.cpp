#include "core/evaluation/rules/sql_injection/sql_injection.h"

#include "core/evaluation/rules/sql_injection/strip.h"
#include "core/evaluation/rules/sql_injection/worth_watching.h"
#include "text/regex.h"
#include "text/utf8.h"
#include "base/once.h"

namespace torvane::sql_injection {

namespace {

constexpr std::uint8_t KIND = 3;
constexpr std::size_t WINDOW_CHARS = 64;
constexpr std::size_t MIN_WINDOW_BYTES = 4;

constexpr std::string_view BREAKOUT = "(['\"@+]|\\.\\.|\\)\\)+|\\d;)";
constexpr std::string_view COMMENT_START = "/\\*";
constexpr std::string_view SEPARATOR_CONTROLS = "[\\x1c\\x1d\\x1e\\x1f]+";

constexpr std::u32string_view QUOTES = U"\"'`";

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

struct Patterns {
  text::Regex breakout{BREAKOUT};
  text::Regex separator_controls{SEPARATOR_CONTROLS};
};

const Patterns& patterns() {
  static constinit Once<Patterns> instance{[] { return new Patterns(); }};
  return instance.get();
}

bool has_separator_control(std::string_view s) {
  for (const char c : s)
    if (c >= '\x1c' && c <= '\x1f') return true;
  return false;
}

// Windows are plain substrings of the input when nothing in it can be stripped or replaced.
bool windows_are_substrings(std::string_view s) {
  return s.find("/*") == std::string_view::npos && !has_separator_control(s);
}

// The text after the breakout match's first character, over at most 64 characters.
std::string_view window_after(std::string_view s, std::size_t match_start) {
  const std::size_t from = match_start + text::utf8_sequence_length(static_cast<unsigned char>(s[match_start]));
  const std::string_view rest = s.substr(from);
  return rest.substr(0, text::prefix_bytes_for_chars(rest, WINDOW_CHARS));
}

class SqlInjectionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<SqlInjectionConfig>(SIGNATURES); }
  std::uint8_t index() const override { return 3; }
  std::uint16_t input_type_mask() const override { return 12126; }
  bool has_worth_watching() const override { return true; }

  bool is_worth_watching(const RuleConfig&, std::string_view input, const InputTraits& traits) const override {
    return sql_injection::is_worth_watching(input, traits);
  }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s, const InputTraits& traits) const override {
    if ((traits.classes & CLASSES_BEYOND_ALNUM) == 0) return std::nullopt;
    const auto& own = config_as<SqlInjectionConfig>(config);
    if (s.size() < own.min_length) return std::nullopt;

    // No signature uses ^, $ or \b, so one that matches in a window that is a plain substring of the
    // input matches the whole input too. When the whole input holds no signature, only windows that
    // stripping or the separator replacement changed can hold one.
    const bool whole_input_matches = match_signatures(own.signatures, s, traits.ascii_set, traits.input_type).has_value();
    if (!whole_input_matches && windows_are_substrings(s)) return std::nullopt;

    std::optional<Matches> found;
    std::string stripped, replaced;
    patterns().breakout.for_each_match(s, [&](text::Span match) {
      const std::string_view plain = window_after(s, match.start);
      std::string_view window = strip_block_comments(plain, stripped);
      if (has_separator_control(window)) {
        replaced = patterns().separator_controls.replace_all(window, " ");
        window = replaced;
      }
      if (window.size() < MIN_WINDOW_BYTES) return true;
      if (!whole_input_matches && window.data() == plain.data()) return true;
      found = match_signatures(own.signatures, window, traits.ascii_set, traits.input_type);
      return !found.has_value();
    });
    return found;
  }

  double score(std::span<const RuleMatch> matches) const override { return score_sql_injection(matches); }
};

}  // namespace

std::span<const StaticSignature> signature_table() { return SIGNATURES; }

std::vector<std::string_view> rule_patterns() {
  std::vector<std::string_view> all(worth_watching_patterns().begin(), worth_watching_patterns().end());
  all.insert(all.end(), {BREAKOUT, COMMENT_START, SEPARATOR_CONTROLS});
  return all;
}

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new SqlInjectionRule(); }};
  return instance.get();
}

}  // namespace torvane::sql_injection
