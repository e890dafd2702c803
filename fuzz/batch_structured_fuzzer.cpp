// Batches built with the generated FlatBuffers code from fuzzed fields. The same inputs go out three
// ways, which must agree: as a grouped batch, as a plain batch (header pairs as keyed inputs), and one
// by one through evaluate_input (or evaluate_header_input when the bot blocker, whose batch answer
// differs by design, is not selected). Fields may be missing, short, out of range or invalid UTF-8;
// each such request must fail with its own message.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "batch_generated.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace quillmar::batch;

// One input group as the grouped request carries it: a type code and its texts, which for type 4
// alternate name and value.
struct Group {
  std::uint64_t type;
  std::vector<std::string> inputs;
};

// One finding, in the terms both batch results and CEvalResult records share.
struct Finding {
  std::uint64_t rule;
  std::uint64_t input_type;
  std::size_t input;  // position in the flattened input list
  double score;
  std::string details;  // packed as in a CEvalResult
  bool operator==(const Finding&) const = default;
};

// Joins the detail texts into a zero-filled 64-byte block, each followed by a NUL: texts "ab" and
// "cde" fill bytes 0 to 6 as ab, NUL, cde, NUL. A text that would reach byte 63 stops the packing,
// so later texts are dropped and byte 63 stays zero.
std::string packed(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* texts) {
  char details[64] = {};
  std::size_t at = 0;
  if (texts != nullptr)
    for (const flatbuffers::String* t : *texts) {
      if (at + t->size() + 1 >= 64) break;
      std::memcpy(details + at, t->data(), t->size());
      at += t->size() + 1;
    }
  // All 64 bytes are returned, trailing zeros included, to match the full-array copy of
  // CEvalResult details in one_by_one.
  return std::string(details, sizeof details);
}

struct Request {
  std::vector<Group> groups;
  std::uint64_t rules = 0;
  std::uint64_t options = 0;
  bool timing = false;
  bool no_groups_field = false;
  // Plain-batch damage: 0 none, 1 no input_values, 2 no input_types, 3 input_types one short,
  // 4 no input_keys, 5 input_keys one short.
  int damage = 0;
};

std::string text(FuzzedDataProvider& p) { return p.ConsumeRandomLengthString(64); }

Request request_from(FuzzedDataProvider& p) {
  Request r;
  const int group_count = p.ConsumeIntegralInRange(0, 5);
  for (int g = 0; g < group_count; ++g) {
    Group group;
    const auto kind = p.ConsumeIntegralInRange(0, 15);
    // Kinds 0 to 13 give the valid types 1 to 14 (kind 3 gives 4), kind 14 gives any 64-bit value,
    // and kind 15 gives the invalid type 0.
    group.type = kind < 14 ? kind + 1 : kind == 14 ? p.ConsumeIntegral<std::uint64_t>() : 0;
    if (p.ConsumeBool()) group.type = 4;  // headers are worth more attempts
    const int count = p.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
      // In a header group the even positions are names; half of them come from a list of header
      // names and case variants, and the rest are random text up to 64 bytes.
      if (group.type == 4 && i % 2 == 0 && p.ConsumeBool())
        group.inputs.push_back(p.PickValueInArray<std::string>(
            {"user-agent", "User-Agent", "connection", "accept", "content-type", "cookie", "x-custom", "referer"}));
      else
        group.inputs.push_back(text(p));
    }
    r.groups.push_back(std::move(group));
  }
  // Half the draws stay in 0 to 1024, reaching both ends of the valid range and the invalid 0 and
  // 1024; the others take any 64-bit value, and masking to ten bits can still leave 0.
  r.rules = p.ConsumeBool() ? p.ConsumeIntegralInRange<std::uint64_t>(0, 1024) : p.ConsumeIntegral<std::uint64_t>();
  if (p.ConsumeBool()) r.rules &= 1023;
  r.options = p.ConsumeIntegral<std::uint8_t>();
  r.timing = p.ConsumeBool();
  r.no_groups_field = r.groups.empty() && p.ConsumeBool();
  r.damage = p.ConsumeIntegralInRange(0, 7);
  // Draws 6 and 7 fold into 0, so three in eight requests are undamaged.
  if (r.damage > 5) r.damage = 0;
  return r;
}

// The flattened inputs: (type, name or nothing, value, position in the group, group).
struct Flat {
  std::uint64_t type;
  std::optional<std::string> name;
  std::string value;
  std::uint32_t group, index;
};

// Header groups yield one entry per name-value pair, indexed by the value's position: inputs [a,
// b, c] give name a, value b, index 1, and the unpaired c is dropped. Other groups yield one entry
// per text at its own position.
std::vector<Flat> flatten(const Request& r) {
  std::vector<Flat> out;
  for (std::uint32_t g = 0; g < r.groups.size(); ++g) {
    const Group& group = r.groups[g];
    if (group.type == 4)
      for (std::uint32_t i = 0; i + 1 < group.inputs.size(); i += 2)
        out.push_back({4, group.inputs[i], group.inputs[i + 1], g, i + 1});
    else
      for (std::uint32_t i = 0; i < group.inputs.size(); ++i) out.push_back({group.type, {}, group.inputs[i], g, i});
  }
  return out;
}

bool any_invalid_utf8(const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const std::string& s) { return !fuzz::valid_utf8(s); });
}

bool any_invalid_utf8(const Request& r) {
  return std::any_of(r.groups.begin(), r.groups.end(), [](const Group& g) { return any_invalid_utf8(g.inputs); });
}

std::vector<std::uint8_t> grouped_bytes(const Request& r) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<InputGroup>> groups;
  for (const Group& g : r.groups) groups.push_back(CreateInputGroup(b, g.type, b.CreateVectorOfStrings(g.inputs)));
  // A null offset leaves the groups field absent from the table.
  const auto vector = r.no_groups_field ? 0 : b.CreateVector(groups);
  b.Finish(CreateGroupedBatchRequest(b, r.rules, r.options, vector, r.timing));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// The plain request of the same inputs (odd last header elements left out, as the grouped batch
// ignores them); invalid UTF-8 in an ignored element is still in the buffer. A damaged request
// leaves a vector out or one element short.
struct Plain {
  std::optional<std::vector<std::string>> values, keys;
  std::optional<std::vector<std::uint64_t>> types;
};

// Builds parallel values, keys and types, one entry per flattened input, with an empty key for
// non-header inputs.
Plain plain_request(const Request& r, const std::vector<Flat>& flat) {
  std::vector<std::string> values, keys;
  std::vector<std::uint64_t> types;
  for (const Flat& f : flat) {
    values.push_back(f.value);
    keys.push_back(f.name.value_or(""));
    types.push_back(f.type);
  }
  for (const Group& g : r.groups)
    if (g.type == 4 && g.inputs.size() % 2 == 1) keys.push_back(g.inputs.back());  // kept for its bytes
  if (r.damage == 3 && !types.empty()) types.pop_back();
  // Cuts keys to one fewer than the inputs, which also removes the unpaired names appended above:
  // 3 inputs and 4 keys leave 2.
  if (r.damage == 5 && !flat.empty()) keys.resize(flat.size() - 1);
  Plain out;
  if (r.damage != 1) out.values = std::move(values);
  if (r.damage != 4) out.keys = std::move(keys);
  if (r.damage != 2) out.types = std::move(types);
  return out;
}

std::vector<std::uint8_t> plain_bytes(const Request& r, const Plain& plain) {
  flatbuffers::FlatBufferBuilder b;
  const auto v = plain.values ? b.CreateVectorOfStrings(*plain.values) : 0;
  const auto k = plain.keys ? b.CreateVectorOfStrings(*plain.keys) : 0;
  const auto t = plain.types ? b.CreateVector(*plain.types) : 0;
  BatchRequestBuilder request(b);
  request.add_input_values(v);
  request.add_input_keys(k);
  request.add_input_types(t);
  // Rules go through AddElement with default 0, so a zero rules value is left out of the table
  // like any default.
  b.AddElement<std::uint64_t>(BatchRequest::VT_RULES, r.rules, 0);
  request.add_eval_options(r.options);
  b.Finish(request.Finish());
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

bool valid_rules(std::uint64_t rules) { return rules != 0 && rules <= 1023; }

// The failure the plain request must end in, if any.
std::optional<std::string> plain_failure(const Request& r, const std::vector<Flat>& flat, const Plain& plain) {
  // Checks run in the order the export must report them: invalid UTF-8 wins even over a missing
  // vector, then missing values or types, then rules, then per-input problems.
  if ((plain.values && any_invalid_utf8(*plain.values)) || (plain.keys && any_invalid_utf8(*plain.keys)))
    return "Invalid batch buffer: ";
  if (r.damage == 1 || r.damage == 2) return "Missing required batch field";
  if (!valid_rules(r.rules)) return "Invalid rules specified";
  for (std::size_t i = 0; i < flat.size(); ++i) {
    // With types one short, the assertion fires at the last input unless an earlier input has a
    // bad type: types [2, 0, 5] report the conversion error at the second input, while types [2,
    // 5] report the assertion.
    if (r.damage == 3 && i + 1 == flat.size()) return "assertion failed: idx < self.len()";
    if (flat[i].type < 1 || flat[i].type > 14) return "Cannot convert input type!";
    // A short keys vector is expected to fail only when the last input is a header; otherwise the
    // request passes.
    if (flat[i].type == 4 && r.damage == 5 && i + 1 == flat.size()) return "assertion failed: idx < self.len()";
  }
  return std::nullopt;
}

std::optional<std::string> grouped_failure(const Request& r) {
  if (any_invalid_utf8(r)) return "Invalid batch buffer: ";
  // An empty or absent group list succeeds before rules are checked, so even rules 0 are accepted
  // then; an invalid group type fails even for a group with no inputs.
  if (r.groups.empty()) return std::nullopt;
  if (!valid_rules(r.rules)) return "Invalid rules specified";
  for (const Group& g : r.groups)
    if (g.type < 1 || g.type > 14) return "invalid input type";
  return std::nullopt;
}

// Runs a batch export; nothing when it failed (after checking the failure), else its buffer.
std::optional<std::vector<std::uint8_t>> run(int32_t (*batch)(const uint8_t*, uint32_t, int32_t*, uint8_t**),
                                             const std::vector<std::uint8_t>& bytes,
                                             const std::optional<std::string>& failure) {
  int32_t size = -1;
  uint8_t* buffer = nullptr;
  const int32_t status = batch(bytes.data(), static_cast<uint32_t>(bytes.size()), &size, &buffer);
  if (failure) {
    fuzz::check(status == -1, "a damaged batch was accepted", *failure);
    fuzz::expect_failure(*failure);
    return std::nullopt;
  }
  fuzz::check(status == 0, "a valid batch failed", fuzz::take_last_error());
  // The result is copied out before free_batch_result, so later parsing uses owned bytes; a null
  // buffer with size 0 gives an empty vector.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  free_batch_result(buffer);
  return out;
}

std::vector<Finding> plain_findings(const std::vector<std::uint8_t>& bytes) {
  std::vector<Finding> out;
  if (bytes.empty()) return out;
  for (const BatchEvalResult* r : *flatbuffers::GetRoot<BatchResult>(bytes.data())->results())
    out.push_back({r->rule(), r->input_type(), r->input_index(), r->score(), packed(r->details())});
  return out;
}

// Maps each grouped finding back to its flattened position through its (group, input index) pair,
// so it compares with the plain result's input_index.
std::vector<Finding> grouped_findings(const std::vector<std::uint8_t>& bytes, const std::vector<Flat>& flat,
                                      const Request& r, std::size_t rule_count) {
  std::vector<Finding> out;
  if (bytes.empty()) {
    // An empty grouped result is allowed only when timings were not requested or there are no
    // inputs.
    fuzz::check(!r.timing || flat.empty(), "no grouped result although timing was asked for");
    return out;
  }
  const auto* result = flatbuffers::GetRoot<GroupedBatchResult>(bytes.data());
  if (r.timing) {
    // There must be one timing per input and selected rule: 3 inputs with rules 5 (bits 1 and 4)
    // expect 6 timings.
    fuzz::check(result->rule_timings() != nullptr && result->rule_timings()->size() == flat.size() * rule_count,
                "one timing per input and rule");
  } else {
    fuzz::check(result->rule_timings() == nullptr, "timings nobody asked for");
  }
  if (result->results() == nullptr) return out;
  for (const GroupedEvalResult* e : *result->results()) {
    std::size_t input = flat.size();
    for (std::size_t i = 0; i < flat.size(); ++i)
      if (flat[i].group == e->group_index() && flat[i].index == e->input_index()) input = i;
    fuzz::check(input < flat.size(), "grouped result of an input that does not exist");
    out.push_back({e->rule(), e->input_type(), input, e->score(), packed(e->details())});
  }
  return out;
}

// The findings of each input through the single-value exports.
std::vector<Finding> one_by_one(const std::vector<Flat>& flat, const Request& r) {
  std::vector<Finding> out;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    std::uint64_t count = 0;
    CEvalResult* results = nullptr;
    // Bit 0 of the options becomes the single calls' preference flag.
    const bool prefer_worth_watching = (r.options & 1) != 0;
    // Inputs with a name go through evaluate_header_input, and all others through evaluate_input
    // with their type; both take C strings, which end at the first NUL.
    const int32_t status = flat[i].name ? evaluate_header_input(flat[i].name->c_str(), flat[i].value.c_str(), r.rules,
                                                                prefer_worth_watching, &count, &results)
                                        : evaluate_input(flat[i].value.c_str(), flat[i].type, r.rules,
                                                         prefer_worth_watching, &count, &results);
    fuzz::check(status == 0, "a single evaluation failed", fuzz::take_last_error());
    for (std::uint64_t k = 0; k < count; ++k)
      out.push_back({static_cast<std::uint64_t>(results[k].rule), results[k].input_type, i, results[k].score,
                     std::string(results[k].details, sizeof results[k].details)});
    free_eval_result(results);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const Request request = request_from(provider);
  const std::vector<Flat> flat = flatten(request);

  const auto grouped = run(evaluate_grouped_batch, grouped_bytes(request), grouped_failure(request));
  const Plain plain_parts = plain_request(request, flat);
  const auto plain =
      run(evaluate_input_batch, plain_bytes(request, plain_parts), plain_failure(request, flat, plain_parts));
  if (!grouped || !plain || request.damage == 4) return 0;  // without keys, headers are plain values

  // Both batches succeeding implies valid rules, so with body false this counts every set bit of a
  // mask in 1 to 1023.
  const std::size_t rule_count = fuzz::rule_bits(request.rules, false).size();
  const std::vector<Finding> from_plain = plain_findings(*plain);
  // The plain findings must equal the grouped ones in the same order, once positions are mapped
  // back.
  fuzz::check(from_plain == grouped_findings(*grouped, flat, request, rule_count), "plain and grouped batches differ");

  // Single calls are compared only without rule bit 64 and without NUL bytes, which c_str would
  // cut off for the single calls while the batch strings keep them.
  bool comparable = (request.rules & 64) == 0;
  for (const Flat& f : flat)
    comparable &= f.value.find('\0') == std::string::npos && (!f.name || f.name->find('\0') == std::string::npos);
  if (comparable) fuzz::check(from_plain == one_by_one(flat, request), "batch and single evaluations differ");
  return 0;
}
