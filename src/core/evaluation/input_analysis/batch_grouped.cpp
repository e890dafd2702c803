/*
 * Evaluates a grouped batch request. Each group of the verified request is walked in order, each
 * of its inputs is run against each selected rule through run_batch_rule, and the findings and
 * per-rule timings are gathered in a GroupedEvaluation. Only after every group has been evaluated
 * does write put the results vector, then the timings vector, into the caller's builder and finish
 * a GroupedBatchResult. Logs supplies the log lines run_batch_rule calls back into. A Failure
 * raised during evaluation therefore comes before the builder has been touched.
 */
#include "core/evaluation/input_analysis/batch_grouped.h"

#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "core/evaluation/input_analysis/batch_format.h"
#include "core/evaluation/input_analysis/batch_step.h"

namespace torvane {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::batch_grouped";

// Bit of the request's eval_options that turns on the worth-watching fast path; the other bits are
// ignored here.
constexpr std::uint64_t PREFER_WORTH_WATCHING = 1;
// Elapsed time recorded for a rule that did not run on an input, either because the input is
// binary or because the rule does not apply to its type. Real measurements are clamped at 0, so -1
// cannot be mistaken for one.
constexpr std::int64_t NOT_RUN = -1;

using namespace quillmar::batch;
using Clock = std::chrono::steady_clock;  // monotonic, nanosecond resolution

// Log callbacks that run_batch_rule invokes at each outcome; nothing_found writes nothing on this
// path.
struct Logs {
  static void bad_bot(const BatchInput& input) {
    LOG_DEBUG("{} - evaluated '{}' for bad bot. score: 90. input: {}", rule_name(RuleId::BotBlocker),
              input_type_name(input.type), input.logged());
  }
  static void no_bad_bot(const BatchInput& input) {
    LOG_TRACE("{} - evaluated '{}' for bad bot. score: 0.", rule_name(RuleId::BotBlocker), input.logged());
  }
  static void safe_header(const BatchInput& input) {
    LOG_TRACE("check_header - is safe: true. name: '{}'. value: {}", input.logged_name(), input.logged());
  }
  static void worth_watching(RuleId id, const BatchInput& input) {
    LOG_DEBUG("{} - evaluated '{}'. score: 10. prefer_worth_watching: true. input: {}", rule_name(id),
              input_type_name(input.type), input.logged());
  }
  static void nothing_found(RuleId, const BatchInput&) {}
  // The matched texts, joined with commas, go out in their own line before the summary line with
  // the score.
  static void found(RuleId id, const BatchInput& input, const BatchFinding& finding) {
    LOG_DEBUG("input: {}, {}", input.logged(), fmt::join(finding.details, ","));
    LOG_DEBUG("{} - evaluated '{}'.  prefer_worth_watching: false. score: {}. input: {}", rule_name(id),
              input_type_name(input.type), finding.score, input.logged());
  }
};

// A finding, gathered before anything is written.
struct GroupedFinding {
  BatchFinding finding;
  InputType input_type;
  RuleId rule;
  // Positions in the request. For header groups input_index is the position k of the value, always
  // odd, and not the number of the pair.
  std::uint32_t group_index;
  std::uint32_t input_index;
};

// One record per input and selected rule, in evaluation order; elapsed_ns is NOT_RUN when the rule
// did not run.
struct RuleTimingRecord {
  RuleId rule;
  std::int64_t elapsed_ns;
};

// GroupedEvaluation keeps only a reference to this, so it must outlive the evaluation; in
// evaluate_grouped_batch both are locals of the same scope.
struct Options {
  RuleSelection rules;
  bool prefer_worth_watching;
  bool timing;
};

// Negative differences become 0, which keeps NOT_RUN the only negative timing ever recorded.
std::int64_t elapsed_ns(Clock::time_point start, Clock::time_point end) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  return elapsed < 0 ? 0 : elapsed;
}

class GroupedEvaluation {
 public:
  explicit GroupedEvaluation(const Options& options) : options_(options) {}

  // An unknown input type code fails the whole call, and a missing inputs vector counts as empty.
  // For a header group of 5 elements, k takes 1 and 3: values 1 and 3 are evaluated with names 0
  // and 2, and element 4 is dropped.
  void evaluate_group(const InputGroup& group, std::uint32_t group_index) {
    const std::optional<InputType> type = input_type_from_code(group.input_type());
    if (!type) throw Failure("invalid input type");
    const auto* inputs = group.inputs();
    const flatbuffers::uoffset_t count = inputs == nullptr ? 0 : inputs->size();
    if (*type == InputType::HeaderValue) {
      // Name, value, name, value, ...; an odd last element is ignored.
      for (flatbuffers::uoffset_t k = 1; k < count; k += 2)
        evaluate_input(
            BatchInput(batch_format::text_of(inputs->Get(k)), *type, batch_format::text_of(inputs->Get(k - 1))),
            group_index, k);
    } else {
      for (flatbuffers::uoffset_t i = 0; i < count; ++i)
        evaluate_input(BatchInput(batch_format::text_of(inputs->Get(i)), *type, std::nullopt), group_index, i);
    }
  }

  // With timing asked for, a result is written even when there are no findings and no timing
  // records.
  bool empty() const { return findings_.empty() && !options_.timing; }

  // Each finding's detail strings and vector are written before its table, since FlatBuffers needs
  // children before parents. Results keep the order of findings_: group, then input, then rule bit
  // order.
  std::span<const std::uint8_t> write(flatbuffers::FlatBufferBuilder& builder) const {
    std::vector<flatbuffers::Offset<GroupedEvalResult>> results;
    results.reserve(findings_.size());
    for (const GroupedFinding& found : findings_) {
      const batch_format::Details details = batch_format::write_details(builder, found.finding.details);
      results.push_back(CreateGroupedEvalResult(builder, static_cast<std::uint64_t>(found.input_type),
                                                static_cast<std::uint64_t>(found.rule), found.group_index,
                                                found.input_index, details, found.finding.score));
    }
    // Left as a null offset when there are no results, so the field stays absent from the buffer.
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<GroupedEvalResult>>> results_vector;
    if (!results.empty()) {
      // Each element of the results vector is a 4-byte offset; the room is checked before
      // CreateVector so an oversize result fails with ensure_room's Failure.
      batch_format::ensure_room(builder, 4 * results.size());
      results_vector = builder.CreateVector(results);
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<RuleTiming>>> timings_vector;
    if (options_.timing) {
      constexpr std::size_t TIMING_BYTES = 48;  // table, vtable and offset, with padding
      // The room for all timing tables is checked once, up front, before any of them is created.
      batch_format::ensure_room(builder, TIMING_BYTES * timings_.size());
      std::vector<flatbuffers::Offset<RuleTiming>> timings;
      timings.reserve(timings_.size());
      for (const RuleTimingRecord& record : timings_)
        timings.push_back(CreateRuleTiming(builder, static_cast<std::uint64_t>(record.rule), record.elapsed_ns));
      timings_vector = builder.CreateVector(timings);
    }
    builder.Finish(CreateGroupedBatchResult(builder, results_vector, timings_vector));
    return batch_format::finished(builder);
  }

 private:
  // A binary input skips every rule; with timing on, each selected rule still gets a NOT_RUN
  // record, so timings keep one record per input and rule.
  void evaluate_input(const BatchInput& input, std::uint32_t group_index, std::uint32_t input_index) {
    if (input.is_binary()) {
      LOG_TRACE("check_input batch_grouped - binary data detected, skipping rules. input: {}", input.logged());
      if (options_.timing)
        for (const RuleId id : options_.rules) timings_.push_back({id, NOT_RUN});
      return;
    }
    // The reading that ends one rule's measurement starts the next one's: one clock read per rule.
    Clock::time_point start = options_.timing ? Clock::now() : Clock::time_point();
    for (const RuleId id : options_.rules) {
      std::optional<BatchFinding> found;
      const bool ran = run_batch_rule<Logs>(input, id, options_.prefer_worth_watching, found);
      // run_batch_rule sets found only when the rule ran, and the finding is kept whether or not
      // timing is on.
      if (found) findings_.push_back({std::move(*found), input.type, id, group_index, input_index});
      if (!options_.timing) continue;
      // A rule that did not run leaves start where it was, so its check is charged to the next
      // rule that runs. With rules A (ran), B (not run) and C (ran), C's time spans B's check and
      // C itself.
      if (!ran) {
        timings_.push_back({id, NOT_RUN});
        continue;
      }
      const Clock::time_point end = Clock::now();
      timings_.push_back({id, elapsed_ns(start, end)});
      start = end;
    }
  }

  const Options& options_;
  std::vector<GroupedFinding> findings_;
  std::vector<RuleTimingRecord> timings_;
};

}  // namespace

std::optional<std::span<const std::uint8_t>> evaluate_grouped_batch(flatbuffers::FlatBufferBuilder& builder,
                                                                    std::span<const std::uint8_t> request) {
  // Called for its effect before the request is read; the returned configs are not used here.
  rule_configs();
  const GroupedBatchRequest& root = batch_format::verify_grouped_batch_request(request);
  // The mask is only checked by batch_rules after the empty-groups test, so a request with no
  // groups and an invalid mask gives nothing instead of failing.
  const std::uint64_t mask = root.rules();
  const bool prefer_worth_watching = (root.eval_options() & PREFER_WORTH_WATCHING) != 0;
  const bool timing = root.timing();
  const auto* groups = root.input_groups();
  if (groups == nullptr || groups->size() == 0) return std::nullopt;

  const Options options{batch_rules(mask), prefer_worth_watching, timing};
  GroupedEvaluation evaluation(options);
  // uoffset_t is 32 bits, the same width as the group_index parameter.
  for (flatbuffers::uoffset_t g = 0; g < groups->size(); ++g) evaluation.evaluate_group(*groups->Get(g), g);
  if (evaluation.empty()) return std::nullopt;
  return evaluation.write(builder);
}

}  // namespace torvane
