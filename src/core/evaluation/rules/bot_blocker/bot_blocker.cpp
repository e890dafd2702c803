/*
 * Holds a fixed table of bot user-agent entries, and each configuration builds a literal searcher
 * over their patterns. match_bad_bot runs that searcher over a user-agent value and maps each
 * match's pattern number back to its table entry. The rule object only states where the rule
 * applies and how matches score. Its evaluate reports nothing, so findings come only through
 * match_bad_bot.
 */
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"

#include <array>
#include <vector>

#include "base/once.h"
#include "text/ascii.h"

namespace torvane::bot_blocker {

namespace {

// Every entry gets this same kind, which is copied into each RuleMatch it produces.
constexpr std::uint8_t KIND = 3;
constexpr std::uint16_t HEADER_VALUE_ONLY = input_types({InputType::HeaderValue});

// With one argument, the name is also the searched text. The two-argument form reports a name that
// differs from its pattern, as the three MJ12bot entries do: the search is case-sensitive, so each
// letter case needs its own entry.
constexpr BotUserAgent bot(std::string_view name) { return {name, name, KIND}; }
constexpr BotUserAgent bot(std::string_view name, std::string_view pattern) { return {name, pattern, KIND}; }

constexpr std::array BOT_USER_AGENTS = {
    bot("NESSUS"),
    bot("Sucuri"),
    bot("masscan/1"),
    bot("Acunetix"),
    bot("Nikto"),
    bot("heritrix"),
    bot("MJ12bot-1", "mj12bot"),
    bot("MJ12bot-2", "MJ12bot"),
    bot("MJ12bot-3", "MJ12BOT"),
    bot("Download Devil"),
    bot("Download Wonder"),
    bot("LinkextractorPro"),
    bot("Xenu"),
    bot("ZmEu"),
    bot("BlackWidow"),
    bot("crawler-contact@example.com"),  // a crawler that names its operator's contact address
    bot("ChinaClaw"),
    bot("Custo"),
    bot("DISCo"),
    bot("Download Demon"),
    bot("eCatch"),
    bot("EirGrabber"),
    bot("EmailSiphon"),
    bot("EmailWolf"),
    bot("Express WebPictures"),
    bot("Extractor"),
    bot("ScanAlert"),
    bot("CrowdStrike"),
    bot("EyeNetIE"),
    bot("FlashGet"),
    bot("GetRight"),
    bot("GetWeb!"),
    bot("Go!Zilla"),
    bot("Go-Ahead-Got-It"),
    bot("GrabNet"),
    bot("Grafula"),
    bot("HMView"),
    bot("HTTrack"),
    bot("Image Stripper"),
    bot("Image Sucker"),
    bot("Indy Library"),
    bot("InterGET"),
    bot("Internet Ninja"),
    bot("JetCar"),
    bot("JOC Web Spider"),
    bot("larbin"),
    bot("libghttp"),
    bot("LeechFTP"),
    bot("Mass Downloader"),
    bot("MIDown tool"),
    bot("Missigua"),
    bot("Mister PiX"),
    bot("Navroad"),
    bot("NearSite"),
    bot("NetAnts"),
    bot("NetSpider"),
    bot("Net Vampire"),
    bot("NetZIP"),
    bot("Octopus"),
    bot("Offline Explorer"),
    bot("Offline Navigator"),
    bot("PageGrabber"),
    bot("Papa Foto"),
    bot("pavuk"),
    bot("pcBrowser"),
    bot("RealDownload"),
    bot("ReGet"),
    bot("SiteSnagger"),
    bot("SmartDownload"),
    bot("SuperBot"),
    bot("SuperHTTP"),
    bot("Surfbot"),
    bot("tAkeOut"),
    bot("Teleport Pro"),
    bot("VoidEYE"),
    bot("Web Image Collector"),
    bot("Web Sucker"),
    bot("WebAuto"),
    bot("WebCopier"),
    bot("WebFetch"),
    bot("WebGo IS"),
    bot("WebLeacher"),
    bot("WebReaper"),
    bot("WebSauger"),
    bot("Website eXtractor"),
    bot("Website Quester"),
    bot("WebStripper"),
    bot("WebWhacker"),
    bot("WebZIP"),
    bot("Widow"),
    bot("WWWOFFLE"),
    bot("Xaldon WebSpider"),
    bot("Zeus"),
};
// The build fails if an entry is added or removed without updating this count, which the header
// also states.
static_assert(BOT_USER_AGENTS.size() == 93);

// Holds only the patterns, in table order, built at compile time, so a searcher match's pattern
// number indexes BOT_USER_AGENTS directly.
constexpr std::array<std::string_view, BOT_USER_AGENTS.size()> PATTERNS = [] {
  std::array<std::string_view, BOT_USER_AGENTS.size()> patterns{};
  for (std::size_t i = 0; i < patterns.size(); ++i) patterns[i] = BOT_USER_AGENTS[i].pattern;
  return patterns;
}();

// A Failure from the searcher's construction is rethrown with this context, so no BotBlockerConfig
// exists without a searcher.
text::LiteralSearcher build_searcher() {
  try {
    return text::LiteralSearcher(PATTERNS, text::MatchKind::Standard, false);
  } catch (const Failure& error) {
    throw Failure("Failed to build the bot searcher", error);
  }
}

// Findings of bot-blocker come from match_bad_bot, which the header and batch paths call directly
// for a "user-agent" header; evaluate never reports anything.
class BotBlockerRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override { return std::make_unique<BotBlockerConfig>(); }
  std::uint8_t index() const override { return 6; }
  std::uint16_t input_type_mask() const override { return HEADER_VALUE_ONLY; }
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }
  // config_as is called only to check the configuration's type, so a wrong type fails here as it
  // does in match_bad_bot.
  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view, const InputTraits&) const override {
    config_as<BotBlockerConfig>(config);
    return std::nullopt;
  }
  double score(std::span<const RuleMatch> matches) const override { return score_any_match(matches); }
};

}  // namespace

std::span<const BotUserAgent> bot_user_agents() { return BOT_USER_AGENTS; }

// Each configuration builds its own searcher, so constructing one can throw.
BotBlockerConfig::BotBlockerConfig() : table(BOT_USER_AGENTS), searcher(build_searcher()) {}

const Rule& rule() {
  // The rule is created on the first call, and every later call returns the same object.
  static constinit Once<Rule> instance{[] { return new BotBlockerRule(); }};
  return instance.get();
}

bool is_user_agent_header(std::string_view name) { return text::equals_ignoring_ascii_case(name, "user-agent"); }

std::optional<Matches> match_bad_bot(const RuleConfig& config, std::string_view user_agent) {
  const auto& own = config_as<BotBlockerConfig>(config);
  std::optional<Matches> found;
  // Matches arrive from left to right. `found` stays empty until the first one, so a value with no
  // bot name gives nullopt, not an empty list. For example, "Mozilla HTTrack" gives one match,
  // reported as HTTrack.
  own.searcher.for_each_match(user_agent, [&](const text::LiteralMatch& match) {
    const BotUserAgent& entry = own.table[match.pattern];
    if (!found) found.emplace();
    found->push_back(RuleMatch{entry.name, entry.kind});
  });
  return found;
}

}  // namespace torvane::bot_blocker
