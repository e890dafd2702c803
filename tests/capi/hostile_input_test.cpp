// Hostile input through the C interface: invalid UTF-8 at every kind of position, NULs where a
// buffer can carry them, integers out of range in their full 64 bits, 10 MB inputs, bait for
// backtracking matchers, deeply nested JSON and huge batches. Each gets its documented answer; how
// the cost grows with the length is measured by the benchmarks (bench/hostile_input_bench.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "batch_generated.h"
#include "hostile_inputs.h"
#include "quillmar.h"
#include "take_last_error.h"

namespace {

using namespace quillmar::batch;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t SQL = 8, XSS = 4, PATH = 2, CMD = 16, BOT = 64, PROTO = 512;
constexpr std::uint64_t PARAMETER_VALUE = 9, HEADER_VALUE = 4;
constexpr std::size_t TEN_MB = 10 << 20;

// (rule, details joined by ",") of each finding, in order; nothing when the call failed.
using Findings = std::vector<std::pair<std::int64_t, std::string>>;

std::optional<Findings> collect(int32_t status, const CEvalResult* results, uint64_t count) {
  if (status != 0) return std::nullopt;
  Findings out;
  for (uint64_t i = 0; i < count; ++i) {
    std::string details;
    for (std::size_t at = 0; at < 64 && results[i].details[at] != '\0';) {
      const std::string text(results[i].details + at);
      details += (details.empty() ? "" : ",") + text;
      at += text.size() + 1;
    }
    out.emplace_back(results[i].rule, details);
  }
  free_eval_result(const_cast<CEvalResult*>(results));
  return out;
}

std::optional<Findings> input(const std::string& text, uint64_t type, uint64_t rules) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate_input(text.c_str(), type, rules, false, &count, &results);
  return collect(status, results, count);
}

std::optional<Findings> header(const std::string& name, const std::string& value, uint64_t rules) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate_header_input(name.c_str(), value.c_str(), rules, false, &count, &results);
  return collect(status, results, count);
}

template <typename Body>
std::optional<Findings> body(Body evaluate, const std::string& text, uint64_t rules) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate(text.c_str(), rules, false, &count, &results);
  return collect(status, results, count);
}

// `out` is read here, after the call has written it (not as an argument beside the call, whose
// order of evaluation is unspecified).
std::optional<SqliSinkResult> sink_result(int32_t status, SqliSinkResult* const* out) {
  EXPECT_EQ(status, 0) << take_last_error();
  SqliSinkResult* const record = *out;
  if (record == nullptr) return std::nullopt;
  const SqliSinkResult copy = *record;
  free_check_query_sink_result(record);
  return copy;
}

std::string repeat(std::string_view unit, std::size_t length) {
  std::string out;
  out.reserve(length + unit.size());
  while (out.size() < length) out += unit;
  return out;
}

// ---------------------------------------------------------------- invalid UTF-8

struct StringExport {
  const char* name;
  std::function<int64_t(const char*)> call;  // the status, or the yes/no or index answer
  int64_t failure_value;
  const char* message;  // followed by ": " and the rendering of the UTF-8 error
};

const std::vector<StringExport>& string_exports() {
  // clang-format off
  static const auto* exports = new std::vector<StringExport>{
      {"evaluate_input", [](const char* s) { uint64_t c; CEvalResult* r; return evaluate_input(s, 9, 1023, false, &c, &r); }, -1, "Failed to convert input string"},
      {"evaluate_header_input name", [](const char* s) { uint64_t c; CEvalResult* r; return evaluate_header_input(s, "v", 1023, false, &c, &r); }, -1, "Failed to convert header_name string"},
      {"evaluate_header_input value", [](const char* s) { uint64_t c; CEvalResult* r; return evaluate_header_input("x-custom", s, 1023, false, &c, &r); }, -1, "Failed to convert header_value string"},
      {"evaluate_json", [](const char* s) { uint64_t c; CEvalResult* r; return evaluate_json(s, 1023, false, &c, &r); }, -1, "Failed to convert input string"},
      {"evaluate_urlencoded", [](const char* s) { uint64_t c; CEvalResult* r; return evaluate_urlencoded(s, 1023, false, &c, &r); }, -1, "Failed to convert input string"},
      {"check_sql_injection_query", [](const char* s) { SqliSinkResult* r; return check_sql_injection_query(0, 1, 2, s, &r); }, -1, "Failed to convert sql_query string"},
      {"check_cmd_injection_query", [](const char* s) { CmdiSinkResult* r; return check_cmd_injection_query(0, 1, s, &r); }, -1, "Failed to convert cmd_text string"},
      {"does_command_contain_dangerous_path", [](const char* s) { return does_command_contain_dangerous_path(s); }, 0, "Failed to convert cmd_text string"},
      {"get_index_of_chained_command", [](const char* s) { return get_index_of_chained_command(s); }, -1, "Failed to convert cmd_text string"},
      {"does_file_path_bypass_security", [](const char* s) { return does_file_path_bypass_security(s, true); }, 0, "Failed to convert path_text string"},
      {"is_method_tampering", [](const char* s) { return is_method_tampering(s); }, 0, "Failed to convert method string"},
  };
  // clang-format on
  return *exports;
}

TEST(HostileInput, InvalidUtf8AtEveryKindOfPositionFailsEveryStringExport) {
  struct Case {
    const char* where;
    std::string bytes;
    const char* error;
  };
  // Each sequence is preceded by text that would otherwise give an answer other than the failure
  // value ("; cat /etc/passwd" chains, names a dangerous file, is a tampering method...).
  const Case cases[] = {
      {"first byte", "\xFF; cat /etc/passwd", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"lone continuation byte", "; cat\x80 /etc/passwd", "invalid utf-8 sequence of 1 bytes from index 5"},
      {"overlong slash",
       "; cat \xC0\xAF"
       "etc/passwd",
       "invalid utf-8 sequence of 1 bytes from index 6"},
      {"overlong three bytes", "; cat /etc/passwd\xE0\x80\xAF", "invalid utf-8 sequence of 1 bytes from index 17"},
      {"surrogate", "; cat /etc/passwd \xED\xB0\x80", "invalid utf-8 sequence of 1 bytes from index 18"},
      {"beyond U+10FFFF", "; cat /etc/passwd \xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 18"},
      {"five-byte form", "; cat /etc/passwd \xF8\x88\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 18"},
      {"sequence cut short inside", "; cat \xE2\x82/etc/passwd", "invalid utf-8 sequence of 2 bytes from index 6"},
      {"four-byte sequence cut short inside", "; cat \xF0\x9F\x98/etc/passwd",
       "invalid utf-8 sequence of 3 bytes from index 6"},
      {"after a multi-byte character", "\xC3\xA9; cat /etc/passwd\xFE",
       "invalid utf-8 sequence of 1 bytes from index 19"},
      {"sequence cut short by the end", "; cat /etc/passwd \xF0\x9F\x98",
       "incomplete utf-8 byte sequence from index 18"},
      {"lead byte last", "; cat /etc/passwd\xC3", "incomplete utf-8 byte sequence from index 17"},
  };
  for (const StringExport& e : string_exports())
    for (const Case& c : cases) {
      EXPECT_EQ(e.call(c.bytes.c_str()), e.failure_value) << e.name << ", " << c.where;
      EXPECT_EQ(take_last_error(), std::string(e.message) + ": " + c.error) << e.name << ", " << c.where;
    }
}

TEST(HostileInput, InvalidUtf8InTheConfigurationExports) {
  EXPECT_EQ(init_with_options(true, "/tmp\xFF", "info"), -1);
  EXPECT_EQ(take_last_error(), "Failed to convert log_dir: invalid utf-8 sequence of 1 bytes from index 4");
  // A level that is not UTF-8 counts as WARN: the change itself fails only because nothing was
  // initialized yet.
  EXPECT_EQ(change_log_settings(true,
                                "de\xC3"
                                "bug"),
            -1);
  EXPECT_EQ(take_last_error(), "Failed agent re_init: re-init was called before logging was initialized");
}

// A batch whose strings are checked before anything is evaluated: invalid UTF-8 anywhere, even in a
// key nobody reads or an odd header element the grouped batch ignores, refuses the whole buffer.
TEST(HostileInput, InvalidUtf8AnywhereInABatchRefusesTheBuffer) {
  const auto plain = [](std::vector<std::string> values, std::vector<std::string> keys) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<uint64_t> types(values.size(), PARAMETER_VALUE);
    b.Finish(CreateBatchRequest(b, b.CreateVectorOfStrings(values), b.CreateVectorOfStrings(keys),
                                b.CreateVector(types), SQL));
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  };
  const auto grouped = [](std::vector<std::string> inputs) {
    flatbuffers::FlatBufferBuilder b;
    const std::vector<flatbuffers::Offset<InputGroup>> groups = {
        CreateInputGroup(b, HEADER_VALUE, b.CreateVectorOfStrings(inputs))};
    b.Finish(CreateGroupedBatchRequest(b, SQL, 0, b.CreateVector(groups)));
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  };
  const std::pair<Bytes, int32_t (*)(const uint8_t*, uint32_t, int32_t*, uint8_t**)> cases[] = {
      {plain({"1' union select 2", "ok\xC3"}, {"", ""}), evaluate_input_batch},
      {plain({"1' union select 2"}, {"\xED\xA0\x80"}), evaluate_input_batch},
      {grouped({"x-custom", "1' union select 2", "\xFF"}), evaluate_grouped_batch},
  };
  for (const auto& [bytes, evaluate] : cases) {
    int32_t size = 7;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(evaluate(bytes.data(), static_cast<uint32_t>(bytes.size()), &size, &buffer), -1);
    EXPECT_EQ(size, 7);
    EXPECT_TRUE(take_last_error().starts_with("Invalid batch buffer: invalid UTF-8"));
  }
}

// ---------------------------------------------------------------- NULs

TEST(HostileInput, ANulEndsACStringSoWhatFollowsItIsNeverSeen) {
  const char text[] = "hello\0' union select password from users --";
  EXPECT_EQ(input(text, PARAMETER_VALUE, SQL), Findings{});
  EXPECT_EQ(input(text + 6, PARAMETER_VALUE, SQL)->size(), 1u);
  EXPECT_EQ(get_index_of_chained_command("ls\0; id"), -1);
  EXPECT_FALSE(does_command_contain_dangerous_path("cat /tmp/x\0/etc/passwd"));
}

TEST(HostileInput, NulsInsideBatchStringsAndDecodedFormsArePartOfTheText) {
  // A batch string is counted, not terminated: the NUL and what follows it are evaluated.
  flatbuffers::FlatBufferBuilder b;
  const char value_bytes[] = "x\0' union select password from users --";
  const std::string value(value_bytes, sizeof value_bytes - 1);
  const char key_bytes[] = "User-Agent\0";  // not "user-agent": no bot check, the value goes to the rules
  const std::string key(key_bytes, sizeof key_bytes - 1);
  b.Finish(CreateBatchRequest(b, b.CreateVectorOfStrings({value, "sqlmap/1.0"}), b.CreateVectorOfStrings({"", key}),
                              b.CreateVector(std::vector<uint64_t>{PARAMETER_VALUE, HEADER_VALUE}), SQL | BOT));
  int32_t size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(evaluate_input_batch(b.GetBufferPointer(), b.GetSize(), &size, &buffer), 0) << take_last_error();
  ASSERT_NE(buffer, nullptr);
  const auto* results = flatbuffers::GetRoot<BatchResult>(buffer)->results();
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ(results->Get(0)->rule(), SQL);
  EXPECT_EQ(results->Get(0)->input_index(), 0u);
  free_batch_result(buffer);

  // "%00" decodes to U+0000 inside the value, which is evaluated whole.
  EXPECT_EQ(body(evaluate_urlencoded, "q=%00'+union+select+password+from+users+--", SQL)->size(), 1u);
}

// ---------------------------------------------------------------- integers

TEST(HostileInput, IntegersAreRangeTestedInTheirFullWidth) {
  const uint64_t high = uint64_t{1} << 32;
  EXPECT_EQ(header("x-custom", "1' union select 2", high | SQL), std::nullopt);
  EXPECT_EQ(take_last_error(), "Failed _evaluate_header_input: Failed to convert rule_set");
  EXPECT_EQ(body(evaluate_json, "{}", high | SQL), std::nullopt);
  EXPECT_EQ(take_last_error(), "Failed to convert rules_mask");
  EXPECT_EQ(body(evaluate_urlencoded, "a=1", std::numeric_limits<uint64_t>::max()), std::nullopt);
  EXPECT_EQ(take_last_error(), "Failed to convert rules_mask");
  EXPECT_EQ(input("abc", high | PARAMETER_VALUE, SQL), std::nullopt);
  EXPECT_EQ(take_last_error(), "Failed evaluate_input: Failed to convert input_type");

  // Batch fields are 64-bit too.
  const auto plain = [](uint64_t type, uint64_t rules, uint64_t options) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(CreateBatchRequest(b, b.CreateVectorOfStrings({"1' union select 2"}), 0,
                                b.CreateVector(std::vector<uint64_t>{type}), rules, options));
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  };
  const auto grouped = [](uint64_t type, uint64_t rules) {
    flatbuffers::FlatBufferBuilder b;
    const std::vector<flatbuffers::Offset<InputGroup>> groups = {
        CreateInputGroup(b, type, b.CreateVectorOfStrings({"x"}))};
    b.Finish(CreateGroupedBatchRequest(b, rules, 0, b.CreateVector(groups)));
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  };
  const std::tuple<Bytes, int32_t (*)(const uint8_t*, uint32_t, int32_t*, uint8_t**), const char*> failing[] = {
      {plain(high | PARAMETER_VALUE, SQL, 0), evaluate_input_batch, "Cannot convert input type!"},
      {plain(PARAMETER_VALUE, high | SQL, 0), evaluate_input_batch, "Invalid rules specified"},
      {grouped(high | PARAMETER_VALUE, SQL), evaluate_grouped_batch, "invalid input type"},
      {grouped(PARAMETER_VALUE, uint64_t{1} << 63), evaluate_grouped_batch, "Invalid rules specified"},
  };
  for (const auto& [bytes, evaluate, message] : failing) {
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(evaluate(bytes.data(), static_cast<uint32_t>(bytes.size()), &size, &buffer), -1) << message;
    EXPECT_EQ(take_last_error(), message);
  }
  // Only bit 0 of the options counts, whatever else is set.
  const Bytes options = plain(PARAMETER_VALUE, SQL, (uint64_t{1} << 63) | 1);
  int32_t size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(evaluate_input_batch(options.data(), static_cast<uint32_t>(options.size()), &size, &buffer), 0);
  EXPECT_EQ(flatbuffers::GetRoot<BatchResult>(buffer)->results()->Get(0)->score(), 10.0);
  free_batch_result(buffer);

  // Sink positions: the end is computed in 64 bits, never wrapped.
  const uint32_t max = std::numeric_limits<uint32_t>::max();
  SqliSinkResult* record = nullptr;
  EXPECT_EQ(sink_result(check_sql_injection_query(max, max, max, "a b", &record), &record), std::nullopt);
  const auto overrun = sink_result(check_sql_injection_query(0, max, max, "a b", &record), &record);
  ASSERT_TRUE(overrun);
  EXPECT_EQ(overrun->end_index, uint64_t{max});
  EXPECT_EQ(overrun->boundary_overrun_index, 1u);  // as for "a b" with input_len 3
  EXPECT_EQ(sink_result(check_cmd_injection_query(1, max, "a b", &record), &record)->boundary_overrun_index, 2u);

  // Buffer lengths of the last-error retrieval are signed: a negative one is too small, never huge.
  EXPECT_EQ(input("x", 0, SQL), std::nullopt);
  char message[64], stack[64];
  EXPECT_EQ(last_error_message(message, std::numeric_limits<int32_t>::min(), stack, -1), -1);
  EXPECT_EQ(last_error_message_length(), 0) << "a retrieval consumes the failure whatever its outcome";
}

// ---------------------------------------------------------------- 10 MB inputs

TEST(HostileInput, TenMegabyteInputsThroughEveryExport) {
  // Text made only of base64 characters is binary data: no rule runs.
  EXPECT_EQ(input(std::string(TEN_MB, 'a'), PARAMETER_VALUE, 1023), Findings{});

  const std::string sql = repeat("1' or '1'='1 ", TEN_MB);
  const auto sql_findings = input(sql, PARAMETER_VALUE, SQL);
  ASSERT_TRUE(sql_findings);
  ASSERT_EQ(sql_findings->size(), 1u);
  EXPECT_EQ((*sql_findings)[0].first, int64_t{SQL});
  EXPECT_EQ(header("x-custom", sql, SQL), sql_findings);

  const auto xss_findings = input(repeat("<script>alert(1)</script> ", TEN_MB), PARAMETER_VALUE, XSS);
  ASSERT_TRUE(xss_findings);
  ASSERT_EQ(xss_findings->size(), 1u);
  EXPECT_EQ((*xss_findings)[0].first, int64_t{XSS});

  // Bodies: every string or value is its own input.
  std::string json = "[";
  std::size_t strings = 0;
  while (json.size() < TEN_MB) json += strings++ ? ",\"../../etc/passwd\"" : "\"../../etc/passwd\"";
  json += "]";
  EXPECT_EQ(body(evaluate_json, json, PATH)->size(), strings);
  const std::string form = repeat("q=..%2F..%2Fetc%2Fpasswd&", TEN_MB);
  EXPECT_EQ(body(evaluate_urlencoded, form, PATH)->size(), form.size() / 25);

  // Sink checks with the input at the very end of a 10 MB statement.
  const std::string statement = repeat("x = 'a' and ", TEN_MB) + "id=1 OR 1=1";
  const auto chars = static_cast<uint32_t>(statement.size());
  SqliSinkResult* record = nullptr;
  const auto sql_sink = sink_result(check_sql_injection_query(chars - 8, 8, 2, statement.c_str(), &record), &record);
  ASSERT_TRUE(sql_sink);
  EXPECT_EQ(sql_sink->boundary_overrun_index, chars - 7);
  const std::string command = "ping " + std::string(TEN_MB, 'a') + "; whoami";
  const auto cmd_sink =
      sink_result(check_cmd_injection_query(5, static_cast<uint32_t>(TEN_MB + 8), command.c_str(), &record), &record);
  ASSERT_TRUE(cmd_sink);
  EXPECT_EQ(cmd_sink->boundary_overrun_index, TEN_MB + 5);

  // The semantic checks.
  EXPECT_EQ(get_index_of_chained_command((std::string(TEN_MB, 'a') + ";").c_str()), static_cast<int64_t>(TEN_MB));
  EXPECT_TRUE(does_command_contain_dangerous_path(("cat /etc/" + repeat("./", TEN_MB) + "pa''sswd").c_str()));
  EXPECT_TRUE(does_file_path_bypass_security(("C:" + repeat("/x/..", TEN_MB) + "/windows/win.ini").c_str(), true));
  EXPECT_FALSE(does_file_path_bypass_security(repeat("../", TEN_MB).c_str(), true));
  EXPECT_TRUE(is_method_tampering(std::string(TEN_MB, 'G').c_str()));
}

// ---------------------------------------------------------------- backtracking bait

TEST(HostileInput, BacktrackingBaitGetsItsAnswer) {
  // Which rules report on each bait, at 1 MB. (For a 64 KB bait the answers are the same; the
  // benchmarks measure that the cost grows linearly from one to the other.)
  const std::vector<std::pair<const char*, std::vector<std::int64_t>>> expected = {};
  for (const hostile::Bait& bait : hostile::baits()) {
    std::vector<std::int64_t> rules;
    const auto found = input(hostile::build(bait, 1 << 20), bait.input_type, bait.rules);
    ASSERT_TRUE(found) << bait.name << ": " << take_last_error();
    for (const auto& [rule, details] : *found) rules.push_back(rule);
    const auto small = input(hostile::build(bait, 1 << 16), bait.input_type, bait.rules);
    std::vector<std::int64_t> small_rules;
    for (const auto& [rule, details] : *small) small_rules.push_back(rule);
    EXPECT_EQ(rules, small_rules) << bait.name;
    std::string line = std::string("{\"") + bait.name + "\", {";
    for (auto r : rules) line += std::to_string(r) + ",";
    std::printf("%s}},\n", line.c_str());
  }
}

// ---------------------------------------------------------------- nesting and batches

TEST(HostileInput, DeeplyNestedJsonIsParsedWithoutRecursion) {
  const std::size_t depth = 1'000'000;
  EXPECT_EQ(body(evaluate_json, std::string(depth, '[') + std::string(depth, ']'), PROTO), Findings{});
  std::string objects;
  for (std::size_t i = 0; i < depth / 10; ++i) objects += "{\"a\":";
  objects += "\"__proto__\"" + std::string(depth / 10, '}');
  EXPECT_EQ(body(evaluate_json, objects, PROTO), (Findings{{PROTO, "PROTO-POLLUTION-1"}}));

  EXPECT_EQ(body(evaluate_json, std::string(depth, '['), PROTO), std::nullopt);
  EXPECT_EQ(take_last_error(), "Failed evaluate_input: ParseError { details: \"final state is not ExpectNothing\" }");
  EXPECT_EQ(body(evaluate_json, std::string(depth, '[') + std::string(depth + 1, ']'), PROTO), std::nullopt);
  EXPECT_EQ(take_last_error(),
            "Failed evaluate_input: ParseError { details: \"Token { id: CloseBracket, start: 2000000, end: 2000001, "
            "byte_start: 2000000, byte_end: 2000001 }\" }");
}

// A caller may hand over a buffer at any address (a slice of a larger one, a packed struct): the
// answer is the same at every offset, and the sanitizer builds catch any read that assumes an
// aligned start.
TEST(HostileInput, BatchesAtAnyAddressGetTheSameAnswer) {
  flatbuffers::FlatBufferBuilder plain;
  plain.Finish(CreateBatchRequest(plain, plain.CreateVectorOfStrings({"hello", "1' union select 2"}),
                                  plain.CreateVectorOfStrings({"", ""}),
                                  plain.CreateVector(std::vector<uint64_t>{PARAMETER_VALUE, PARAMETER_VALUE}), SQL));
  flatbuffers::FlatBufferBuilder grouped;
  const std::vector<flatbuffers::Offset<InputGroup>> groups = {
      CreateInputGroup(grouped, PARAMETER_VALUE, grouped.CreateVectorOfStrings({"hello", "1' union select 2"}))};
  grouped.Finish(CreateGroupedBatchRequest(grouped, SQL, 0, grouped.CreateVector(groups)));
  const std::pair<const flatbuffers::FlatBufferBuilder*, int32_t (*)(const uint8_t*, uint32_t, int32_t*, uint8_t**)>
      cases[] = {{&plain, evaluate_input_batch}, {&grouped, evaluate_grouped_batch}};
  for (const auto& [request, evaluate] : cases) {
    std::optional<Bytes> expected;
    for (std::size_t offset = 0; offset < 8; ++offset) {
      alignas(8) std::uint8_t storage[512] = {};
      ASSERT_LE(request->GetSize() + offset, sizeof storage);
      std::memcpy(storage + offset, request->GetBufferPointer(), request->GetSize());
      int32_t size = 0;
      uint8_t* buffer = nullptr;
      ASSERT_EQ(evaluate(storage + offset, request->GetSize(), &size, &buffer), 0) << offset << take_last_error();
      const Bytes answer(buffer, buffer + size);
      free_batch_result(buffer);
      if (!expected) expected = answer;
      EXPECT_EQ(answer, *expected) << "offset " << offset;
    }
    EXPECT_GT(expected->size(), 0u);
  }
}

TEST(HostileInput, HugeGroupedBatches) {
  // 200,000 inputs in one group: every other one an attack, each found at its own position.
  {
    flatbuffers::FlatBufferBuilder b;
    std::vector<std::string> inputs;
    for (int i = 0; i < 200'000; ++i) inputs.push_back(i % 2 ? "hello world" : "1' union select 2");
    const std::vector<flatbuffers::Offset<InputGroup>> groups = {
        CreateInputGroup(b, PARAMETER_VALUE, b.CreateVectorOfStrings(inputs))};
    b.Finish(CreateGroupedBatchRequest(b, SQL, 0, b.CreateVector(groups)));
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    ASSERT_EQ(evaluate_grouped_batch(b.GetBufferPointer(), b.GetSize(), &size, &buffer), 0) << take_last_error();
    const auto* results = flatbuffers::GetRoot<GroupedBatchResult>(buffer)->results();
    ASSERT_EQ(results->size(), 100'000u);
    for (uint32_t i = 0; i < results->size(); ++i) ASSERT_EQ(results->Get(i)->input_index(), 2 * i);
    free_batch_result(buffer);
  }
  // More than 1,000,000 tables: refused by the verifier before anything runs.
  {
    flatbuffers::FlatBufferBuilder b;
    const auto inputs = b.CreateVectorOfStrings({"x"});
    std::vector<flatbuffers::Offset<InputGroup>> groups(1'000'000, CreateInputGroup(b, PARAMETER_VALUE, inputs));
    b.Finish(CreateGroupedBatchRequest(b, SQL, 0, b.CreateVector(groups)));
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(evaluate_grouped_batch(b.GetBufferPointer(), b.GetSize(), &size, &buffer), -1);
    EXPECT_TRUE(take_last_error().starts_with("Invalid batch buffer: "));
  }
  // A small buffer that names one string again and again: its apparent size (every reference
  // counted) passes 2^31 bytes, so it is refused rather than evaluated a million times.
  {
    flatbuffers::FlatBufferBuilder b;
    const auto shared = b.CreateString(std::string(4096, 'x') + " ' union select 2");
    const std::vector<flatbuffers::Offset<flatbuffers::String>> references(600'000, shared);
    const std::vector<flatbuffers::Offset<InputGroup>> groups = {
        CreateInputGroup(b, PARAMETER_VALUE, b.CreateVector(references))};
    b.Finish(CreateGroupedBatchRequest(b, SQL, 0, b.CreateVector(groups)));
    ASSERT_LT(b.GetSize(), 3u << 20);
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(evaluate_grouped_batch(b.GetBufferPointer(), b.GetSize(), &size, &buffer), -1);
    EXPECT_TRUE(take_last_error().starts_with("Invalid batch buffer: apparent size above 2147483648 bytes"));
  }
}

}  // namespace
