/*
 * Defines the server-side JavaScript injection rule: a fixed table of 13 signatures, compiled into
 * a fresh config on request, and an evaluation that turns inputs away on cheap trait checks before
 * any pattern runs. An input must hold some class beyond letters and digits, then at least one
 * gate character, then reach the config's minimum length; only then are the compiled signatures
 * matched against it with its ASCII set and input type. The rule offers no worth-watching test,
 * and one instance is built on first use and handed to every caller.
 */
#include "core/evaluation/rules/ssjs_injection/ssjs_injection.h"

#include "base/once.h"

namespace torvane::ssjs_injection {

namespace {

// Every row of the table carries this same value in its last field.
constexpr std::uint8_t FLAG = 1;
// Character sets shared by several rows of the table below.
constexpr std::u32string_view DOT_OR_QUOTE = U".'`\"";
constexpr std::u32string_view DOT_OR_BRACKET = U".[";
constexpr std::u32string_view PARENTHESES = U"()";

// clang-format off
constexpr StaticSignature SIGNATURES[] = {
    {"SSJS-I-NODE-0",
     "\\brequire\\s*\\(\\s*['`\"](?:http|https|http2|events|child_process|cluster|crypto|dns|domain|fs|net|os|path|"
     "stream|tls|tty|dgram|util|v8|vm|zlib)['`\"]",
     12, U"(", {}, {}, 2, FLAG},
    {"SSJS-I-NODE-1",
     "(?:module|require)\\s*(?:(?:\\.\\s*)|(:?\\[\\s*['`\"]))(?:exports|require|children|constructor|cache)", 12, {},
     DOT_OR_QUOTE, {}, 1, FLAG},
    {"SSJS-I-NODE-2",
     "\\bprocess\\s*(?:(?:\\.\\s*)|(?:[\\[]\\s*['`\"]))(?:title|version|moduleLoadList|versions|_promiseRejectEvent|"
     "arch|platform|release|argv|execArgv|env|pid|features|_needImmediateCallback|execPath|debugPort|"
     "_startProfilerIdleNotifier|_stopProfilerIdleNotifier|_getActiveRequests|_getActiveHandles|chdir|cwd|umask|"
     "getuid|geteuid|setuid|seteuid|setgid|setegid|getgid|getegid|getgroups|setgroups|initgroups|_debugProcess|"
     "_debugPause|_debugEnd|hrtime|cpuUsage|dlopen|uptime|memoryUsage|binding|_linkedBinding|_events|_rawDebug|"
     "_eventsCount|domain|_maxListeners|_fatalException|_exiting|assert|config|emitWarning|nextTick|_tickCallback|"
     "_tickDomainCallback|stdout|stderr|stdin|openStdin|argv0)",
     11, {}, DOT_OR_BRACKET, {}, 1, FLAG},
    {"SSJS-I-NODE-3", "\\bprocess\\s*(?:(?:\\.\\s*)|(?:[\\[]\\s*['`\"]))(?:reallyExit|abort|_kill|exit|kill)", 12,
     PARENTHESES, DOT_OR_BRACKET, {}, 2, FLAG},
    {"SSJS-I-0", "(?:;?(?:while|for|if|function|switch|with)\\s*\\()", 4, U")(", {}, {}, 2, FLAG},
    {"SSJS-I-2", "(?:(?:eval|Function)\\s*\\()", 5, U")(", {}, {}, 2, FLAG},
    {"SSJS-I-3", "(?:\\.|[\\[]\\s*['`\"])\\s*prototype(?:['`\"]\\])?.*=", 13, U"=", DOT_OR_BRACKET, {}, 2, FLAG},
    {"SSJS-I-4", "=(?s:\\s*(?:\\.|\\[\\s*['`\"])(?:constructor|prototype))", 10, U"=", DOT_OR_QUOTE, {}, 2, FLAG},
    {"SSJS-I-5",
     "\\bObject[\\s\\n]*\\.(?:prototype|assign|getOwnPropertyDescriptor|getOwnPropertyDescriptors|"
     "getOwnPropertyNames|getOwnPropertySymbols|is|preventExtensions|seal|create|defineProperties|defineProperty|"
     "freeze|getPrototypeOf|setPrototypeOf|isExtensible|isFrozen|isSealed|keys|entries|values|__defineGetter__|"
     "__defineSetter__|__lookupGetter__|__lookupSetter__|__proto__)",
     9, U"O.", {}, {}, 2, FLAG},
    {"SSJS-EXEC-SPAWN",
     "(?:(?:\\.\\s*)|(:?\\[\\s*['`\"]))(exec|execFile|execFileSync|execSync|spawn|spawnSync)['`\"]?]?\\s*\\(", 6,
     U"(", DOT_OR_QUOTE, {}, 2, FLAG},
    {"SSJS-BUILTIN-METHODS",
     "(?:(?:\\.\\s*)|(:?\\[\\s*['`\"]))(?:accessSync|existsSync|readFile|readFileSync|openSync|readSync|writeSync|"
     "renameSync|truncateSync|ftruncate|ftruncateSync|rmdir|rmdirSync|fdatasync|fdatasyncSync|fsync|fsyncSync|mkdir|"
     "mkdirSync|readdir|readdirSync|fstat|lstat|fstatSync|lstatSync|statSync|readlink|readlinkSync|symlink|"
     "symlinkSync|linkSync|unlinkSync|fchmod|fchmodSync|lchmod|lchmodSync|chmod|chmodSync|lchown|lchownSync|fchown|"
     "fchownSync|chown|chownSync|utimes|utimesSync|futimesSync|writeFile|writeFileSync|appendFile|appendFileSync|"
     "watchFile|unwatchFile|realpathSync|mkdtemp|mkdtempSync|createReadStream|createWriteStream|ReadStream|"
     "WriteStream|createServer|createSocket|resolve)",
     6, PARENTHESES, DOT_OR_BRACKET, {}, 1, FLAG},
    {"SSJS-MISC", "(?:__(?:file|dir)name)", 9, {}, U"_", {}, 1, FLAG},
    {"JSFCK-1", "\\(!!\\[\\]\\+\\[\\]\\)\\[!\\+\\[\\]\\+!\\+\\[\\]\\+!\\+\\[\\]\\]", 1286, U"()![]+", {}, {}, 3, FLAG},
};
// clang-format on

// An input holding none of these characters cannot match any signature.
constexpr std::string_view GATE_CHARACTERS = "!\"'(.=O[_`{";

// Splits ASCII into two 64-bit masks: codes 0..63 go to low, 64..127 to high, each at bit c & 63.
// For example '(' (40) sets low bit 40, 'O' (79) sets high bit 15 and '{' (123) sets high bit 59.
constexpr AsciiSet gate_set() {
  AsciiSet set;
  for (const char c : GATE_CHARACTERS) (c < 64 ? set.low : set.high) |= std::uint64_t{1} << (c & 63);
  return set;
}

// Computed at compile time, so the gate costs two ANDs per input.
constexpr AsciiSet GATE = gate_set();

bool holds_gate_character(const AsciiSet& ascii_set) {
  // Compared half by half, so the input's ascii_set must use the same low and high split as
  // gate_set.
  return ((ascii_set.low & GATE.low) | (ascii_set.high & GATE.high)) != 0;
}

// The eleven input types the rule is applied to; inputs of any other type are not given to it.
constexpr std::uint16_t INPUT_TYPES =
    input_types({InputType::CookieName, InputType::CookieValue, InputType::HeaderKey, InputType::HeaderValue,
                 InputType::JsonValue, InputType::ParameterKey, InputType::ParameterValue, InputType::UriPath,
                 InputType::UrlParameter, InputType::XmlValue, InputType::RawBody});

// An input of letters and digits alone holds no JavaScript.
constexpr std::uint16_t REQUIRED_CLASSES = CLASSES_BEYOND_ALNUM;

// A masked rule whose evaluate runs the signature table only after gates on classes, gate
// characters and length.
class SsjsInjectionRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override {
    // Each call builds a new config over the whole table, with min_length starting at 4.
    return std::make_unique<SsjsInjectionConfig>(SIGNATURES);
  }
  std::uint8_t index() const override { return 7; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  std::uint16_t required_classes() const override { return REQUIRED_CLASSES; }
  // With no worth-watching test, is_worth_watching below always answers false.
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    // The gates run cheapest first, each from traits already computed, so most inputs never reach
    // a regex.
    if (!traits.has(REQUIRED_CLASSES)) return std::nullopt;
    if (!holds_gate_character(traits.ascii_set)) return std::nullopt;
    const auto& own = config_as<SsjsInjectionConfig>(config);
    // For example, the three-byte input f() stops here with the default minimum of 4.
    if (s.size() < own.min_length) return std::nullopt;
    // The compiled signatures filter again by the input's ASCII set and type before matching.
    return match_signatures(own.signatures, s, traits.ascii_set, traits.input_type);
  }

  // Scoring is the common one for signature rules, over the matches evaluate returned.
  double score(std::span<const RuleMatch> matches) const override { return score_signature_rule(matches); }
};

}  // namespace

// The static table itself, in the order it is declared.
std::span<const StaticSignature> signature_table() { return SIGNATURES; }

const Rule& rule() {
  // Built on the first call; later calls get the same instance.
  static constinit Once<Rule> instance{[] { return new SsjsInjectionRule(); }};
  return instance.get();
}

}  // namespace torvane::ssjs_injection
