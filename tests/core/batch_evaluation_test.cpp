/*
 * Drives evaluate_input_batch and evaluate_grouped_batch end to end. Each test builds a
 * FlatBuffers request, evaluates it with one shared builder, checks with
 * batch_format::describe_fault that the output verifies, and reads the findings back into structs
 * that compare with ==. A null result means nothing to report, and a thrown Failure carries the
 * message a caller sees. Plain and Grouped can leave any field out of the buffer, which is how the
 * missing-field failures are reached. The last test changes single bytes of real requests and then
 * shows the shared builder still gives the exact finding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "core/evaluation/input_analysis/batch.h"
#include "core/evaluation/input_analysis/batch_format.h"
#include "core/evaluation/input_analysis/batch_grouped.h"

namespace torvane {
namespace {

using namespace quillmar::batch;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Bits of the rules mask, combined with |; the failure cases show that a mask of 0, or one with a
// bit at 1024 or above, is rejected.
constexpr std::uint64_t SQL = 8, BOT = 64, METHOD = 256;
// Input type codes; 0, 15 and 2^32+9 are all refused as "Cannot convert input type!".
constexpr std::uint64_t PARAMETER_VALUE = 9, HEADER_VALUE = 4;
const std::string SQL_ATTACK = "1' union select 2";

Bytes bytes_of(const flatbuffers::FlatBufferBuilder& builder) {
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A request whose absent parts are left out of the buffer.
struct Plain {
  std::optional<Strings> values;
  std::optional<Strings> keys;
  std::optional<std::vector<std::uint64_t>> types;
  std::optional<std::uint64_t> rules;
  std::uint64_t options = 0;

  Bytes build() const {
    flatbuffers::FlatBufferBuilder b;
    // A zero offset stands for an absent part: the generated add_* calls skip a null offset, so an
    // unset optional leaves that field out of the table.
    const auto v = values ? b.CreateVectorOfStrings(*values) : 0;
    const auto k = keys ? b.CreateVectorOfStrings(*keys) : 0;
    const auto t = types ? b.CreateVector(*types) : 0;
    BatchRequestBuilder request(b);
    request.add_input_values(v);
    request.add_input_keys(k);
    request.add_input_types(t);
    // Added with AddElement and no default so that an explicit 0 is a different buffer from an
    // absent field; the failure cases check that both are rejected alike.
    if (rules) b.AddElement<std::uint64_t>(BatchRequest::VT_RULES, *rules);  // written even when 0
    request.add_eval_options(options);
    b.Finish(request.Finish());
    return bytes_of(b);
  }
};

// One BatchEvalResult flattened; the defaulted == lets EXPECT_EQ compare whole vectors, and
// operator<< below prints them on mismatch.
struct Found {
  std::uint64_t rule, input_type;
  std::uint32_t index;
  double score;
  std::vector<std::string_view> details;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  out << "{rule " << f.rule << ", type " << f.input_type << ", index " << f.index << ", score " << f.score << ",";
  for (auto d : f.details) out << " " << d;
  return out << "}";
}

// The builder is shared between calls, as the export's workspace keeps it.
flatbuffers::FlatBufferBuilder& builder() {
  // Created once and never freed; Clear() on every call empties it so each evaluation starts from
  // a fresh builder, as in the shared workspace.
  static flatbuffers::FlatBufferBuilder* shared = new flatbuffers::FlatBufferBuilder(16);
  shared->Clear();
  return *shared;
}

// Returns nullopt when evaluation produced no buffer; otherwise it requires the output to verify
// (an empty fault text) and copies every result in buffer order.
std::optional<std::vector<Found>> plain(const Plain& request) {
  const Bytes bytes = request.build();
  const auto result = evaluate_input_batch(builder(), bytes);
  if (!result) return std::nullopt;
  EXPECT_EQ(batch_format::describe_fault(*result, "BatchResult", BatchResultTypeTable()), "");
  std::vector<Found> found;
  // Buffer order is input order, then rule order within an input, as the first test spells out.
  for (const BatchEvalResult* r : *flatbuffers::GetRoot<BatchResult>(result->data())->results()) {
    EXPECT_NE(r->details(), nullptr);  // always written, possibly empty
    std::vector<std::string_view> details;
    for (const auto* d : *r->details()) details.push_back(batch_format::text_of(d));
    found.push_back({r->rule(), r->input_type(), r->input_index(), r->score(), details});
  }
  return found;
}

// Turns a thrown Failure into its message; "no failure" marks a call that returned, and any other
// exception still propagates.
std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "no failure";
}

std::string plain_failure(const Plain& request) {
  return failure_of([&] { plain(request); });
}

// The finding expected for SQL_ATTACK as parameter 0 with the SQL rule and no options: score 90
// and one detail.
const Found SQL_FOUND{SQL, PARAMETER_VALUE, 0, 90.0, {"SQLI-UNION-SELECT"}};

TEST(PlainBatch, FindingsInInputThenRuleOrder) {
  // Inputs 1 and 3 carry the SQL string, and input 3 also names a bot under a User-Agent key;
  // METHOD finds nothing. So the findings are index 1 for SQL, then index 3 for SQL before BOT, in
  // ascending rule bit.
  const auto found = plain({Strings{"hello", SQL_ATTACK, "x", SQL_ATTACK + " Nikto"}, Strings{"", "", "", "User-Agent"},
                            std::vector<std::uint64_t>{PARAMETER_VALUE, PARAMETER_VALUE, PARAMETER_VALUE, HEADER_VALUE},
                            SQL | BOT | METHOD});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<Found>{{SQL, PARAMETER_VALUE, 1, 90.0, {"SQLI-UNION-SELECT"}},
                                        {SQL, HEADER_VALUE, 3, 90.0, {"SQLI-UNION-SELECT"}},
                                        {BOT, HEADER_VALUE, 3, 90.0, {"Nikto"}}}));
}

TEST(PlainBatch, HeaderInputs) {
  const std::vector<std::uint64_t> header = {HEADER_VALUE};
  // A user agent naming two bots: every name, and sql-injection still runs.
  EXPECT_EQ(plain({Strings{"Zeus " + SQL_ATTACK + " Nikto"}, Strings{"user-agent"}, header, SQL | BOT}),
            (std::vector<Found>{{SQL, HEADER_VALUE, 0, 90.0, {"SQLI-UNION-SELECT"}},
                                {BOT, HEADER_VALUE, 0, 90.0, {"Zeus", "Nikto"}}}));
  // The bot blocker only looks at user agents, and only through its matcher.
  EXPECT_EQ(plain({Strings{"Nikto"}, Strings{"x-agent"}, header, BOT}), std::nullopt);
  // With no keys vector the header's name is unknown, so the bot rule has no user agent to
  // inspect.
  EXPECT_EQ(plain({Strings{"Nikto"}, std::nullopt, header, BOT}), std::nullopt);
  // A safe header reaches no rule; without its key the same value is judged like any other.
  const std::string safe_attack = "1+union select 22";  // well formed for authorization
  // An Authorization header is skipped by the rules here, while the same value without a key is
  // matched by SQL.
  EXPECT_EQ(plain({Strings{safe_attack}, Strings{"Authorization"}, header, SQL}), std::nullopt);
  EXPECT_EQ(plain({Strings{safe_attack}, std::nullopt, header, SQL}),
            (std::vector<Found>{{SQL, HEADER_VALUE, 0, 90.0, {"SQLI-UNION-SELECT"}}}));
  // 1023 is the largest mask accepted, selecting every rule bit below 1024, and a Connection
  // header still yields nothing.
  EXPECT_EQ(plain({Strings{"keep-alive"}, Strings{"Connection"}, header, 1023}), std::nullopt);
  // Keys are only consulted for header inputs: a short keys vector is fine for the others.
  EXPECT_EQ(plain({Strings{"a", SQL_ATTACK}, Strings{}, std::vector<std::uint64_t>{9, 9}, SQL}),
            (std::vector<Found>{{SQL, PARAMETER_VALUE, 1, 90.0, {"SQLI-UNION-SELECT"}}}));
}

TEST(PlainBatch, WorthWatchingAndBinaryInputs) {
  const std::vector<std::uint64_t> types = {PARAMETER_VALUE, PARAMETER_VALUE};
  // eval_options 1 reports a match as a score-10 finding with no details; with 2 the result is the
  // ordinary score-90 finding, so only bit 0 changes anything here.
  EXPECT_EQ(plain({Strings{SQL_ATTACK, "plain"}, std::nullopt, types, SQL, 1}),
            (std::vector<Found>{{SQL, PARAMETER_VALUE, 0, 10.0, {}}}));
  EXPECT_EQ(plain({Strings{SQL_ATTACK, "plain"}, std::nullopt, types, SQL, 2}),  // other bits are ignored
            (std::vector<Found>{SQL_FOUND}));
  // A hex dump that ends in an attack is binary data: no rule looks at it.
  const std::string attack = "1'union(select(2))";
  // The first input is 4096 'a' characters followed by the SQL string and is treated as binary, so
  // it gets no finding; the same string alone, at index 1, is found.
  EXPECT_EQ(plain({Strings{std::string(4096, 'a') + attack, attack}, std::nullopt, types, SQL}),
            (std::vector<Found>{{SQL, PARAMETER_VALUE, 1, 90.0, {"SQLI-UNION-SELECT"}}}));
}

TEST(PlainBatch, NothingFoundIsNoBuffer) {
  // Both an empty batch and a batch with no match give no buffer at all rather than an empty
  // results vector.
  EXPECT_EQ(plain({Strings{}, std::nullopt, std::vector<std::uint64_t>{}, SQL}), std::nullopt);
  EXPECT_EQ(plain({Strings{"hello"}, std::nullopt, std::vector<std::uint64_t>{9}, SQL}), std::nullopt);
}

TEST(PlainBatch, Failures) {
  const std::vector<std::uint64_t> one = {PARAMETER_VALUE};
  struct Case {
    std::string name;
    Plain request;
    std::string message;
  };
  // The cases show that rules are validated even for an empty batch. A bad type after a matching
  // input fails the whole batch, so no partial result is returned. A types or keys vector shorter
  // than the values fails by index, with keys only read for header inputs.
  const Case cases[] = {
      {"no values", {std::nullopt, std::nullopt, one, SQL}, "Missing required batch field: input_values"},
      {"no types", {Strings{"a"}, std::nullopt, std::nullopt, SQL}, "Missing required batch field: input_types"},
      {"no rules", {Strings{"a"}, std::nullopt, one, std::nullopt}, "Invalid rules specified"},
      {"rules 0", {Strings{"a"}, std::nullopt, one, 0}, "Invalid rules specified"},
      {"rules 1024", {Strings{"a"}, std::nullopt, one, 1024}, "Invalid rules specified"},
      {"rules 2^63", {Strings{"a"}, std::nullopt, one, std::uint64_t{1} << 63}, "Invalid rules specified"},
      {"empty batch, bad rules", {Strings{}, std::nullopt, std::vector<std::uint64_t>{}, 0}, "Invalid rules specified"},
      {"type 0", {Strings{"a"}, std::nullopt, std::vector<std::uint64_t>{0}, SQL}, "Cannot convert input type!"},
      {"type 15", {Strings{"a"}, std::nullopt, std::vector<std::uint64_t>{15}, SQL}, "Cannot convert input type!"},
      {"type 2^32+9",
       {Strings{"a"}, std::nullopt, std::vector<std::uint64_t>{(1ull << 32) + 9}, SQL},
       "Cannot convert input type!"},
      {"late bad type",
       {Strings{SQL_ATTACK, "a"}, std::nullopt, std::vector<std::uint64_t>{9, 15}, SQL},
       "Cannot convert input type!"},
      {"short types", {Strings{"a", "b"}, std::nullopt, one, SQL}, "assertion failed: idx < self.len()"},
      {"short keys",
       {Strings{"a", "b"}, Strings{"host"}, std::vector<std::uint64_t>{4, 4}, SQL},
       "assertion failed: idx < self.len()"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_failure(c.request), c.message) << c.name;
  EXPECT_EQ(failure_of([] {
              // Three bytes cannot even hold the four-byte root offset; the message names the
              // range, the buffer size and the root type.
              evaluate_input_batch(builder(), Bytes{1, 2, 3});
            }),
            "Invalid batch buffer: range out of bounds: root offset at bytes 0..4 of a 3-byte buffer, in BatchRequest");
}

// ---------------------------------------------------------------- grouped

struct Group {
  // Leaving type absent reaches the "invalid input type" failure, as 0 and 15 do.
  std::optional<std::uint64_t> type;
  std::optional<Strings> inputs;
};

// rules defaults to SQL alone; timing asks for a rule_timings vector in the result.
struct Grouped {
  std::optional<std::vector<Group>> groups;
  std::uint64_t rules = SQL;
  bool timing = false;
  std::uint64_t options = 0;

  Bytes build() const {
    flatbuffers::FlatBufferBuilder b;
    // A default-constructed offset is null, so when groups is unset the input_groups field is left
    // out.
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<InputGroup>>> groups_at;
    if (groups) {
      std::vector<flatbuffers::Offset<InputGroup>> offsets;
      for (const Group& g : *groups) {
        const auto inputs_at = g.inputs ? b.CreateVectorOfStrings(*g.inputs) : 0;
        InputGroupBuilder group(b);
        if (g.type) b.AddElement<std::uint64_t>(InputGroup::VT_INPUT_TYPE, *g.type);
        group.add_inputs(inputs_at);
        offsets.push_back(group.Finish());
      }
      groups_at = b.CreateVector(offsets);
    }
    b.Finish(CreateGroupedBatchRequest(b, rules, options, groups_at, timing));
    return bytes_of(b);
  }
};

struct GroupedFound {
  std::uint64_t input_type, rule;
  std::uint32_t group, index;
  double score;
  std::vector<std::string_view> details;
  bool operator==(const GroupedFound&) const = default;
};

struct Timing {
  std::uint64_t rule;
  bool ran;
  bool operator==(const Timing&) const = default;
};

// Optional vectors tell an absent vector from an empty one, which the Timing test relies on.
struct GroupedOutcome {
  std::optional<std::vector<GroupedFound>> results;  // absent when the buffer has no results vector
  std::optional<std::vector<Timing>> timings;
};

std::optional<GroupedOutcome> grouped(const Grouped& request) {
  const Bytes bytes = request.build();
  const auto result = evaluate_grouped_batch(builder(), bytes);
  if (!result) return std::nullopt;
  EXPECT_EQ(batch_format::describe_fault(*result, "GroupedBatchResult", GroupedBatchResultTypeTable()), "");
  const auto* root = flatbuffers::GetRoot<GroupedBatchResult>(result->data());
  GroupedOutcome outcome;
  if (root->results()) {
    outcome.results.emplace();
    for (const GroupedEvalResult* r : *root->results()) {
      std::vector<std::string_view> details;
      if (r->details())
        for (const auto* d : *r->details()) details.push_back(batch_format::text_of(d));
      outcome.results->push_back({r->input_type(), r->rule(), r->group_index(), r->input_index(), r->score(), details});
    }
  }
  if (root->rule_timings()) {
    outcome.timings.emplace();
    for (const RuleTiming* t : *root->rule_timings()) {
      // elapsed_ns is at least -1; a negative value marks a rule that was not run, and ran records
      // that.
      EXPECT_GE(t->elapsed_ns(), -1);
      outcome.timings->push_back({t->rule(), t->elapsed_ns() >= 0});
    }
  }
  return outcome;
}

TEST(GroupedBatch, GroupsAndHeaderPairs) {
  // A header group holds name and value pairs. Elements 0 and 1 form one input, 2 and 3 another, 4
  // and 5 a third, and the unpaired "odd" is dropped. A finding records the value's position, so
  // group 1 yields inputs at indices 1 and 3, while the group without inputs yields nothing.
  const auto outcome = grouped({std::vector<Group>{
                                    {PARAMETER_VALUE, Strings{"a", SQL_ATTACK}},
                                    {HEADER_VALUE, Strings{"user-agent", "Nikto " + SQL_ATTACK + " Zeus", "x-a",
                                                           SQL_ATTACK, "connection", "close", "odd"}},
                                    {PARAMETER_VALUE, std::nullopt},  // no inputs at all
                                },
                                SQL | BOT});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->results, (std::vector<GroupedFound>{
                                  {PARAMETER_VALUE, SQL, 0, 1, 90.0, {"SQLI-UNION-SELECT"}},
                                  {HEADER_VALUE, SQL, 1, 1, 90.0, {"SQLI-UNION-SELECT"}},
                                  {HEADER_VALUE, BOT, 1, 1, 90.0, {"Nikto", "Zeus"}},
                                  {HEADER_VALUE, SQL, 1, 3, 90.0, {"SQLI-UNION-SELECT"}},
                              }));
  // timing was false, so the result has no rule_timings vector.
  EXPECT_EQ(outcome->timings, std::nullopt);
  // A header group of three elements is one input, recorded at position 1.
  EXPECT_EQ(grouped({std::vector<Group>{{HEADER_VALUE, Strings{"x-a", SQL_ATTACK, SQL_ATTACK}}}})->results,
            (std::vector<GroupedFound>{{HEADER_VALUE, SQL, 0, 1, 90.0, {"SQLI-UNION-SELECT"}}}));
  // A one-element header group has a name and no value, so it forms no input and produces no
  // buffer.
  EXPECT_EQ(grouped({std::vector<Group>{{HEADER_VALUE, Strings{SQL_ATTACK}}}}), std::nullopt);
}

TEST(GroupedBatch, WorthWatching) {
  EXPECT_EQ(grouped({std::vector<Group>{{PARAMETER_VALUE, Strings{SQL_ATTACK}}}, SQL, false, 1})->results,
            (std::vector<GroupedFound>{{PARAMETER_VALUE, SQL, 0, 0, 10.0, {}}}));
}

TEST(GroupedBatch, Timing) {
  // One input, two rules: both timed in rule order; method-tampering does not apply and was not run.
  const auto outcome = grouped({std::vector<Group>{{PARAMETER_VALUE, Strings{SQL_ATTACK}}}, SQL | METHOD, true});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->results->size(), 1u);
  // METHOD appears as not run because it does not apply to a parameter; SQL ran and found the one
  // result.
  EXPECT_EQ(outcome->timings, (std::vector<Timing>{{SQL, true}, {METHOD, false}}));
  // No finding: the buffer holds the timings only.
  const auto quiet = grouped({std::vector<Group>{{PARAMETER_VALUE, Strings{"a", "b"}}}, SQL | BOT, true});
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->results, std::nullopt);
  // Two inputs by two rules give four entries in input-then-rule order; the bot rule is not run on
  // parameters, and with no finding the results vector is absent.
  EXPECT_EQ(quiet->timings, (std::vector<Timing>{{SQL, true}, {BOT, false}, {SQL, true}, {BOT, false}}));
  // A binary input: one "not run" per selected rule.
  const auto binary =
      grouped({std::vector<Group>{{PARAMETER_VALUE, Strings{std::string(5000, 'A')}}}, SQL | BOT, true});
  // A 5000-byte input of 'A' is binary, so neither rule runs, giving one "not run" entry for each
  // rule.
  EXPECT_EQ(binary->timings, (std::vector<Timing>{{SQL, false}, {BOT, false}}));
  // Header skips (safe header, bot-blocker on another header) ran and are timed.
  const auto headers =
      grouped({std::vector<Group>{{HEADER_VALUE, Strings{"connection", "close", "x-a", "b"}}}, SQL | BOT, true});
  EXPECT_EQ(headers->timings, (std::vector<Timing>{{SQL, true}, {BOT, true}, {SQL, true}, {BOT, true}}));
  // Groups without inputs: an empty timings vector.
  const auto empty = grouped({std::vector<Group>{{HEADER_VALUE, Strings{"only a name"}}}, SQL, true});
  ASSERT_TRUE(empty);
  // A timed request whose groups form no input still returns a buffer, with an empty timings
  // vector.
  EXPECT_EQ(empty->timings, std::vector<Timing>{});
}

TEST(GroupedBatch, NoGroupsIsNoBufferWhateverTheMask) {
  // Masks 0 and 1024, which fail elsewhere, also give no buffer here, so the empty-groups case is
  // decided before the rules are validated.
  for (const std::uint64_t rules : {0ull, 1024ull, 8ull}) {
    EXPECT_EQ(grouped({std::nullopt, rules, true}), std::nullopt);
    EXPECT_EQ(grouped({std::vector<Group>{}, rules, true}), std::nullopt);
  }
}

TEST(GroupedBatch, Failures) {
  const auto failure = [](const Grouped& request) { return failure_of([&] { grouped(request); }); };
  const std::vector<Group> one = {{PARAMETER_VALUE, Strings{"a"}}};
  EXPECT_EQ(failure({one, 0}), "Invalid rules specified");
  EXPECT_EQ(failure({one, 1024}), "Invalid rules specified");
  // The second group's type is absent, 0 or 15; each fails the whole request although the first
  // group would match.
  for (const std::optional<std::uint64_t> type :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(15)})
    EXPECT_EQ(failure({std::vector<Group>{{PARAMETER_VALUE, Strings{SQL_ATTACK}}, {type, Strings{"a"}}}}),
              "invalid input type");
}

// Absent fields: an index or score of 0 is not written and reads back as 0.
TEST(GroupedBatch, DefaultsAreLeftOut) {
  // The one finding is at group 0 and input 0, both equal to their defaults, so the builder leaves
  // them out.
  const Bytes bytes = Grouped{std::vector<Group>{{PARAMETER_VALUE, Strings{SQL_ATTACK}}}}.build();
  const auto result = evaluate_grouped_batch(builder(), bytes);
  ASSERT_TRUE(result);
  const auto* r = flatbuffers::GetRoot<GroupedBatchResult>(result->data())->results()->Get(0);
  // CheckField reports whether the vtable has a slot for the field, that is, whether it was
  // written.
  const auto& table = *reinterpret_cast<const flatbuffers::Table*>(r);
  EXPECT_FALSE(table.CheckField(GroupedEvalResult::VT_GROUP_INDEX));
  EXPECT_FALSE(table.CheckField(GroupedEvalResult::VT_INPUT_INDEX));
  // The score is 90, not 0, so it is written.
  EXPECT_TRUE(table.CheckField(GroupedEvalResult::VT_SCORE));
  EXPECT_EQ(r->group_index(), 0u);
  // No file identifier, no size prefix: the first four bytes are the root's offset.
  std::uint32_t root;
  // The root's offset is counted from the start of the buffer, so data() plus that offset must be
  // where GetRoot points.
  std::memcpy(&root, result->data(), 4);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(flatbuffers::GetRoot<GroupedBatchResult>(result->data())),
            result->data() + root);
}

// Damaged requests either fail with a failure or are evaluated; nothing is read outside the buffer
// (the sanitizer build watches) and a failure leaves nothing behind in the builder's next use.
TEST(Batches, DamagedRequestsFailOrEvaluate) {
  const Bytes requests[] = {
      Plain{Strings{SQL_ATTACK, "Nikto"}, Strings{"k", "user-agent"}, std::vector<std::uint64_t>{9, 4}, SQL | BOT}
          .build(),
      Grouped{std::vector<Group>{{PARAMETER_VALUE, Strings{SQL_ATTACK}}, {HEADER_VALUE, Strings{"user-agent", "Zeus"}}},
              SQL | BOT, true}
          .build(),
  };
  for (const Bytes& original : requests) {
    // Identifying the grouped request by address keeps one loop for both kinds.
    const bool is_grouped = &original == &requests[1];
    std::size_t failures = 0, evaluated = 0;
    for (std::size_t at = 0; at < original.size(); ++at) {
      // Each byte in turn gets six replacement values: zero, low bits, the high bit and all ones.
      for (const unsigned value : {0x00u, 0x01u, 0x08u, 0x10u, 0x80u, 0xFFu}) {
        Bytes changed = original;
        changed[at] = static_cast<std::uint8_t>(value);
        try {
          if (is_grouped) {
            evaluate_grouped_batch(builder(), changed);
          } else {
            evaluate_input_batch(builder(), changed);
          }
          ++evaluated;
        } catch (const Failure&) {
          ++failures;
        }
      }
    }
    // Both outcomes must occur, so the mutations exercise the failure path and the evaluation path
    // alike.
    EXPECT_GT(failures, 0u);
    EXPECT_GT(evaluated, 0u);
  }
  // After every damaged run, a good request on the same shared builder still yields exactly
  // SQL_FOUND.
  EXPECT_EQ(plain({Strings{SQL_ATTACK}, std::nullopt, std::vector<std::uint64_t>{9}, SQL}),
            (std::vector<Found>{SQL_FOUND}));
}

}  // namespace
}  // namespace torvane
