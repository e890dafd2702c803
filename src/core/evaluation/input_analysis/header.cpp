/*
 * Evaluates one header against the selected rules and returns the findings directly instead of
 * writing a buffer. The safety check comes first, then the binary check, and either one ends the
 * call with no findings. Each applicable rule then runs in the order given, taking either the
 * worth-watching fast path or full evaluation. Bot-blocker on a user-agent header returns its own
 * answer at once, dropping any findings of rules handled before it. Logged supplies the masked
 * forms of name and value for every log line.
 */
#include "core/evaluation/input_analysis/header.h"

#include "core/agent_config/definitions.h"
#include "core/agent_config/logging.h"
#include "core/evaluation/rules/bot_blocker/bot_blocker.h"
#include "core/is_safe_checkers/binary_data.h"
#include "core/is_safe_checkers/header_safety.h"

namespace torvane {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::header";

constexpr auto HEADER_VALUE = InputType::HeaderValue;

// Header names and values as log lines print them (values of credential headers masked).
struct Logged {
  // Views only; a Logged must not outlive the name and value it was built from.
  std::string_view name, value;
  std::string logged_name() const { return logging::loggable_value(name); }
  std::string logged_value() const {
    return logging::loggable_value(value, static_cast<std::uint8_t>(HEADER_VALUE), name);
  }
};

// The bot blocker's answer for a user-agent header, which replaces every other finding.
std::vector<EvalResult> check_bad_bot(const RuleConfig& config, const Logged& header) {
  // Only the first match's text is kept, with a fixed score of 90; no match gives an empty list.
  const std::string_view rule = rule_name(RuleId::BotBlocker);
  std::vector<EvalResult> results;
  const std::optional<Matches> matches = bot_blocker::match_bad_bot(config, header.value);
  if (!matches) {
    LOG_TRACE("{} - Evaluated 'HeaderValue' for bad bot. score: 0. name: '{}'. value: {}", rule, header.logged_name(),
              header.logged_value());
    return results;
  }
  LOG_DEBUG("{} - Evaluated 'HeaderValue' for bad bot. score: 90. name: '{}'. value: {}", rule, header.logged_name(),
            header.logged_value());
  results.push_back(EvalResult{{matches->front().text}, 90.0, RuleId::BotBlocker, HEADER_VALUE});
  return results;
}

}  // namespace

std::vector<EvalResult> check_header(std::string_view name, std::string_view value, std::span<const RuleId> rules,
                                     bool prefer_worth_watching) {
  const Logged header{name, value};
  std::vector<EvalResult> results;
  // Asked before every rule, bot-blocker included, so a header judged safe is never checked for
  // bad bots.
  if (header_is_safe(name, value)) {
    LOG_TRACE("check_header - is safe: true. name: '{}'. value: {}", header.logged_name(), header.logged_value());
    return results;
  }
  const RuleConfigs& configs = rule_configs();
  // Traits are computed once, with the header name, and shared by every rule below.
  const InputTraits traits = compute_traits(value, static_cast<std::uint8_t>(HEADER_VALUE), &name);
  if (is_binary_data(value, traits.classes)) {
    LOG_TRACE("check_header - binary data detected, skipping rules. name: '{}'. value: {}", header.logged_name(),
              header.logged_value());
    return results;
  }
  for (const RuleId id : rules) {
    const ConfiguredRule* configured = configured_rule(configs, id);
    if (configured == nullptr || !configured->applies_to(HEADER_VALUE)) continue;
    const Rule* rule = configured->rule;
    const RuleConfig& config = *configured->config;
    // Returning here discards findings already gathered from rules that come before bot-blocker in
    // the rule order.
    if (id == RuleId::BotBlocker && bot_blocker::is_user_agent_header(name)) return check_bad_bot(config, header);

    // With the fast path a rule gives score 10 and no details, and is never fully evaluated. Both
    // outcomes are logged at debug level.
    if (prefer_worth_watching && rule->has_worth_watching()) {
      if (rule->is_worth_watching(config, value, traits)) {
        results.push_back(EvalResult{{}, 10.0, id, HEADER_VALUE});
        LOG_DEBUG("{} - Evaluated 'HeaderValue' using fast path. score: 10. name: '{}'. value: {}", rule_name(id),
                  header.logged_name(), header.logged_value());
      } else {
        LOG_DEBUG("{} - Evaluated 'HeaderValue' using fast path. score: 0. name: '{}'. value: {}", rule_name(id),
                  header.logged_name(), header.logged_value());
      }
      continue;
    }

    // When the traits rule out a match, evaluate is skipped and the rule counts as finding
    // nothing.
    const std::optional<Matches> matches =
        configured->may_match(traits) ? rule->evaluate(config, value, traits) : std::nullopt;
    if (!matches) {
      LOG_TRACE("{} - Evaluated 'HeaderValue'. score: 0. prefer_worth_watching: {}. name: '{}'. value: {}",
                rule_name(id), false, header.logged_name(), header.logged_value());
      continue;
    }
    // The score comes from the rule's own scoring of all its matches, and every match's text
    // becomes a detail.
    EvalResult& result = results.emplace_back(EvalResult{{}, rule->score(*matches), id, HEADER_VALUE});
    result.details.reserve(matches->size());
    for (const RuleMatch& match : *matches) result.details.push_back(match.text);
    LOG_DEBUG("{} - Evaluated 'HeaderValue'. score: {}. prefer_worth_watching: {}. name: '{}'. value: {}",
              rule_name(id), result.score, false, header.logged_name(), header.logged_value());
  }
  return results;
}

}  // namespace torvane
