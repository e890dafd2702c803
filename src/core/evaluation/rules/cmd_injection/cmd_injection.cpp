/*
 * Defines the command-injection rule: a fixed table of seven regex signatures, compiled into each
 * configuration and matched over the whole input. It also has a worth-watching check, which it
 * hands to the cmd_injection helper. The rule applies to a listed set of input types. Before any
 * regex runs, it skips inputs made only of letters and digits and inputs shorter than the
 * configuration's minimum length. The rule instance is created once, on first use.
 */
#include "core/evaluation/rules/cmd_injection/cmd_injection.h"

#include "base/once.h"
#include "core/evaluation/rules/cmd_injection/worth_watching.h"

namespace torvane::cmd_injection {

namespace {

// Every signature in the table below is given this kind.
constexpr std::uint8_t KIND = 2;

// clang-format off
// Fields: identifier, pattern, minimum length, all of, any of, excluded input types, kind, flag.
constexpr StaticSignature SIGNATURES[] = {
    {"PIPE-NC-SHELL-2",
     R"re((?i:powershell(?:\.exe)? [-/](?:e|c|f))|(?i:(?:(?:ba|c|fi|tc|a|z|da)?sh)\s+-[ilc]\s+>)|)re"
     R"re((?i:cmd(?:\.exe)?\s+(?:(?:/c)|(?:/k))))re",
     6, {}, U"/-", {}, KIND, 1},
    {"PIPE-CAT-PWD", R"re(cat\s(?:.*\s)?/etc/)re", 8, U"/", {}, {}, KIND, 1},
    {"CMD-SYSTEM-2",
     R"re((?i:(?:^|\W+)sc(\.exe)?\s+(?:\\\\\w+\s+)?(?:query|queryex|getdisplayname|getkeyname|enumdepend|qc|start|)re"
     R"re(stop|pause|continue|create|config|delete|control|interrogate|qdescription|description|qfailure|failure|)re"
     R"re(sdshow|sdset)(?:\W+|$)))re",
     5, {}, {}, {}, KIND, 0},
    {"CMD-SYSTEM-3",
     R"re((?i:net\s+(accounts|computer|config|continue|file|group|localgroup|name|pwd|pause|print|send|session|)re"
     R"re(share|start|statistics|stop|time|use|user|view)))re",
     7, {}, {}, {}, KIND, 0},
    {"CMD-SYSTEM-4", R"re((?i:reg\s+(?:query|add|delete|copy|export|import|save|restore|load|unload|compare)))re", 7,
     {}, {}, {}, KIND, 0},
    {"CMD-SYSTEM-5",
     R"re((?i:ps(?:exec|file|info|kill|list|loggedon|loglist|passwd|ping|service|shutdown|suspend)))re", 6, {}, {},
     {}, KIND, 0},
    {"PIPE-CHAINED-OPS",
     R"re((?i:(?:&|\||;|`|\$\(|\$\{)\s*(?:(?:rename|move|copy|deltree|del|dir|hostname|ifconfig|ipconfig|netsh|)re"
     R"re(netstat|systeminfo|sysinfo|whoami|wscript|cscript|wmic|PowerShell_ISE|qprocess|regedit|regini|winrm|)re"
     R"re(wpeutil|ntdsutil|taskkill|certutil|mapisend|shellrunas)|(?:(?:/+usr/+bin/+env\s+)|(?:/+bin/+))?(?:mv|cp|)re"
     R"re(ln|ls|chmod|kill|grep|sleep|which|ping|mkdir|uname|shutdown|touch[^;]|fetch|cat|rm|timeout|system|curl|)re"
     R"re(nc|scp|sftp|tftp|wget|echo|(?:ba|c|fi|tc|a|z|da)?sh))\b))re",
     5, {}, U";|&$`", {}, KIND, 0},
};
// clang-format on

constexpr std::uint16_t INPUT_TYPES = input_types(
    {InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue, InputType::JsonValue,
     InputType::ParameterKey, InputType::ParameterValue, InputType::UrlParameter, InputType::XmlValue});

// An input of letters and digits alone holds no command syntax.
constexpr std::uint16_t REQUIRED_CLASSES = CLASSES_BEYOND_ALNUM;

class CmdInjectionRule final : public MaskedRule {
 public:
  // Each configuration compiles the whole signature table, and min_length keeps its default of 5.
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<CmdInjectionConfig>(SIGNATURES); }
  std::uint8_t index() const override { return 4; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  bool has_worth_watching() const override { return true; }

  // The configuration is ignored, since the check depends only on the input and its traits.
  bool is_worth_watching(const RuleConfig&, std::string_view input, const InputTraits& traits) const override {
    return cmd_injection::is_worth_watching(input, traits);
  }

  // The signatures run over the whole input: no windows, no comment stripping.
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    // The cheap checks come first: the class test uses traits already computed, then the byte
    // length is checked, and only then do the regexes run. For example, "ls" has only letters, so
    // it stops at the class test. ";ls" passes that test but is 3 bytes, under min_length 5, so it
    // stops at the length test.
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    const auto& own = config_as<CmdInjectionConfig>(config);
    if (s.size() < own.min_length) return std::nullopt;
    return match_signatures(own.signatures, s, traits.ascii_set, traits.input_type);
  }

  double score(std::span<const RuleMatch> matches) const override { return score_signature_rule(matches); }
};

}  // namespace

// Gives the raw table, in order: the same entries that each configuration compiles.
std::span<const StaticSignature> signature_table() { return SIGNATURES; }

// The rule is created on the first call, and every call returns the same object.
const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new CmdInjectionRule(); }};
  return instance.get();
}

}  // namespace torvane::cmd_injection
