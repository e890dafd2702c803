/*
 * Evaluates one verified batch request in which values, types and the optional keys are parallel
 * vectors read by index. Each element becomes a BatchInput; binary inputs are skipped, and every
 * selected rule runs on the rest through run_batch_rule, with Logs supplying its log lines. Each
 * finding is written into the builder as a BatchEvalResult carrying the rule, the raw type code
 * and the input index. The collected offsets then close a BatchResult. A Failure thrown on the way
 * ends the call with no result returned.
 */
#include "core/evaluation/input_analysis/batch.h"

#include <fmt/format.h>

#include <vector>

#include "core/evaluation/input_analysis/batch_format.h"
#include "core/evaluation/input_analysis/batch_step.h"

namespace torvane {

namespace {

static constexpr std::string_view LOG_TARGET = "torvane::evaluation::input_analysis::batch";

constexpr std::string_view MISSING_VALUE = "Missing required batch field";
constexpr std::string_view INDEX_OUT_OF_RANGE = "assertion failed: idx < self.len()";
constexpr std::uint64_t PREFER_WORTH_WATCHING = 1;

using namespace quillmar::batch;

// Log lines for each rule outcome, passed to run_batch_rule as a type. Every line goes through
// LOG_DEBUG or LOG_TRACE, so nothing is formatted unless that level passes the filter.
struct Logs {
  static void bad_bot(const BatchInput& input) {
    LOG_DEBUG("{} - evaluated '{}' for bad bot. score: 90. input: {}", rule_name(RuleId::BotBlocker),
              input_type_name(input.type), input.logged());
  }
  static void no_bad_bot(const BatchInput& input) {
    LOG_TRACE("{} - evaluated '{}' for bad bot. score: 0. input: {}", rule_name(RuleId::BotBlocker),
              input_type_name(input.type), input.logged());
  }
  static void safe_header(const BatchInput& input) {
    LOG_TRACE("check_header - is safe: true. name: '{}'. value: {}", input.logged_name(), input.logged());
  }
  static void worth_watching(RuleId id, const BatchInput& input) {
    LOG_DEBUG("{} - evaluated '{}'. score: 10. prefer_worth_watching: {}. input: {}", rule_name(id),
              input_type_name(input.type), true, input.logged());
  }
  static void nothing_found(RuleId id, const BatchInput& input) {
    LOG_TRACE("{} - evaluated '{}'. score: 0. prefer_worth_watching: {}. input: {}", rule_name(id),
              input_type_name(input.type), false, input.logged());
  }
  static void found(RuleId id, const BatchInput& input, const BatchFinding& finding) {
    LOG_DEBUG("input: {}, {}", input.logged(), fmt::join(finding.details, ","));
    LOG_DEBUG("{} - evaluated '{}'. score: {}. prefer_worth_watching: {}. input: {}", rule_name(id),
              input_type_name(input.type), finding.score, false, input.logged());
  }
};

// A vector absent from the buffer reads as null, and it fails the whole call with a message naming
// the field.
template <typename Vector>
const Vector& required(const Vector* vector, std::string_view field) {
  if (vector == nullptr) throw Failure(MISSING_VALUE, field);
  return *vector;
}

flatbuffers::Offset<BatchEvalResult> write_result(flatbuffers::FlatBufferBuilder& builder, const BatchFinding& finding,
                                                  RuleId rule, std::uint64_t input_type, std::uint32_t input_index) {
  // The details strings are built first, because a FlatBuffers table can only refer to objects
  // already in the builder.
  const batch_format::Details details = batch_format::write_details(builder, finding.details);
  return CreateBatchEvalResult(builder, details, static_cast<std::uint64_t>(rule), input_type, input_index,
                               finding.score);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> evaluate_input_batch(flatbuffers::FlatBufferBuilder& builder,
                                                                  std::span<const std::uint8_t> request) {
  rule_configs();
  const BatchRequest& root = batch_format::verify_batch_request(request);
  const bool prefer_worth_watching = (root.eval_options() & PREFER_WORTH_WATCHING) != 0;
  const auto& values = required(root.input_values(), "input_values");
  const auto& types = required(root.input_types(), "input_types");
  const auto* keys = root.input_keys();
  const RuleSelection rules = batch_rules(root.rules());

  std::vector<flatbuffers::Offset<BatchEvalResult>> written;
  // values sets the count; types must be at least as long, and any extra types are ignored. With 3
  // values and 2 types, the third element throws the out-of-range Failure after two inputs have
  // been evaluated.
  for (flatbuffers::uoffset_t i = 0; i < values.size(); ++i) {
    const std::string_view value = batch_format::text_of(values.Get(i));
    if (i >= types.size()) throw Failure(std::string(INDEX_OUT_OF_RANGE));
    const std::uint64_t code = batch_format::element(types, i);
    const std::optional<InputType> type = input_type_from_code(code);
    if (!type) throw Failure("Cannot convert input type!");
    std::optional<std::string_view> header_name;
    // Keys are read only for header values, so a keys vector may be shorter than values when the
    // trailing inputs are not headers.
    if (keys != nullptr && *type == InputType::HeaderValue) {
      if (i >= keys->size()) throw Failure(std::string(INDEX_OUT_OF_RANGE));
      header_name = batch_format::text_of(keys->Get(i));
    }

    const BatchInput input(value, *type, header_name);
    if (input.is_binary()) {
      LOG_TRACE("check_input batch - binary data detected, skipping rules. input: {}", input.logged());
      continue;
    }
    for (const RuleId id : rules) {
      std::optional<BatchFinding> found;
      run_batch_rule<Logs>(input, id, prefer_worth_watching, found);
      // The raw code, not the parsed type, goes into the result, with i as the index into values.
      if (found) written.push_back(write_result(builder, *found, id, code, i));
    }
  }
  if (written.empty()) return std::nullopt;

  // Four bytes per offset: 1000 findings check 4000 bytes against the size limit before the vector
  // is built.
  batch_format::ensure_room(builder, 4 * written.size());
  const auto results = builder.CreateVector(written);
  builder.Finish(CreateBatchResult(builder, results));
  return batch_format::finished(builder);
}

}  // namespace torvane
