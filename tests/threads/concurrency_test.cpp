// Every export at once from many threads, with valid and invalid input mixed, while another thread
// keeps changing the log settings (and so what each call formats and writes): every answer must be
// the one the same call gives alone, and every failure read on a thread must be that thread's own.
// The sanitizer builds run this test too: ThreadSanitizer for races, AddressSanitizer for leaks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../capi/take_last_error.h"
#include "batch_generated.h"
#include "quillmar.h"

namespace {

using namespace quillmar::batch;
using Bytes = std::vector<std::uint8_t>;

// Number of caller threads. Each gets its own list from calls_of(t), so this also sets how many
// reference lists are computed beforehand.
constexpr int THREADS = 8;
// Each thread runs its whole list this many times, starting from a different index every round.
constexpr int ROUNDS = 12;

// One export call. The name labels mismatches and lets the spot check find a call.
struct Call {
  std::string name;
  std::function<std::string()> run;  // the answer, in comparable form
};

// Status, then what the call handed over, then the thread's failure (read, and so cleared).
std::string answer(int64_t status, const std::string& handed_over = "") {
  // Every answer ends with the thread's error, even after a success. An error that lingered from
  // an earlier call would therefore change this call's answer, because the threads run the calls
  // in a different order from the reference pass.
  return std::to_string(status) + "|" + handed_over + "|" + take_last_error();
}

// Flattens each record into rule/input_type/score/details, with ';' after each, so two result
// arrays can be compared as strings. details is taken at its full sizeof length rather than up to
// a terminator, so every byte of it must match.
std::string records(const CEvalResult* results, uint64_t count) {
  std::string out;
  for (uint64_t i = 0; i < count; ++i)
    out += std::to_string(results[i].rule) + "/" + std::to_string(results[i].input_type) + "/" +
           std::to_string(results[i].score) + "/" + std::string(results[i].details, sizeof results[i].details) + ";";
  return out;
}

// Runs one evaluate_* export through its count and results out-parameters.
template <typename Evaluate>
std::string findings(Evaluate&& evaluate) {
  uint64_t count = 99;
  CEvalResult* results = nullptr;
  const int32_t status = evaluate(&count, &results);
  // Records are read, and then released with free_eval_result, only when the status is 0; on
  // failure neither is touched.
  const std::string out = status == 0 ? records(results, count) : "";
  if (status == 0) free_eval_result(results);
  return answer(status, out);
}

// Runs one batch export, which takes a serialized request and hands back a buffer of out_size
// bytes. size is passed apart from bytes, so a call can claim bytes that do not exist, as the
// grouped null call does with an empty vector and size 10.
std::string batch(int32_t (*evaluate)(const uint8_t*, uint32_t, int32_t*, uint8_t**), const Bytes& bytes,
                  std::size_t size) {
  int32_t out_size = -1;
  uint8_t* out = nullptr;
  // An empty vector is passed as a null pointer, so the null case reaches the export with a
  // nonzero size.
  const int32_t status = evaluate(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(size), &out_size, &out);
  std::string handed_over;
  if (status == 0) {
    // The bytes are copied before free_batch_result releases the buffer, so the answer outlives
    // it.
    handed_over.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(out_size));
    free_batch_result(out);
  }
  return answer(status, handed_over);
}

// `out` is read here, after the call has written it (not as an argument beside the call, whose
// order of evaluation is unspecified).
std::string sink(int32_t status, SqliSinkResult* const* out) {
  SqliSinkResult* const record = *out;
  std::string out_text = "none";
  // A failure, or a success with no record, gives "none". A found record gives its four indexes
  // joined by commas and is then freed.
  if (status == 0 && record != nullptr) {
    out_text = std::to_string(record->start_index) + "," + std::to_string(record->end_index) + "," +
               std::to_string(record->boundary_overrun_index) + "," + std::to_string(record->input_boundary_index);
    free_check_query_sink_result(record);
  }
  return answer(status, out_text);
}

// Builds a BatchRequest whose i-th entries of values, keys and types go together; rules is passed
// through unchanged.
Bytes plain_request(const std::vector<std::string>& values, const std::vector<std::string>& keys,
                    const std::vector<uint64_t>& types, uint64_t rules) {
  flatbuffers::FlatBufferBuilder b;
  const auto request = CreateBatchRequest(b, b.CreateVectorOfStrings(values), b.CreateVectorOfStrings(keys),
                                          b.CreateVector(types), rules, 0);
  b.Finish(request);
  // Copies the finished bytes out, because the builder that owns them is destroyed on return.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// A grouped request with a type-9 group and a second group whose type is the parameter. With 0 as
// that type, the spot check expects "invalid input type".
Bytes grouped_request(uint64_t rules, uint64_t group_type) {
  flatbuffers::FlatBufferBuilder b;
  const std::vector<flatbuffers::Offset<InputGroup>> groups = {
      CreateInputGroup(b, 9, b.CreateVectorOfStrings({"1' union select 2", "hello", "<script>alert(1)</script>"})),
      CreateInputGroup(b, group_type, b.CreateVectorOfStrings({"user-agent", "sqlmap/1.0", "connection", "close"}))};
  b.Finish(CreateGroupedBatchRequest(b, rules, 1, b.CreateVector(groups), false));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// The calls of one thread. Some failures carry the thread's number (the offset of an invalid UTF-8
// byte), so that a failure read on the wrong thread cannot pass for the right one.
std::vector<Call> calls_of(int thread) {
  // For thread 3, invalid is "aaa" followed by the bad byte, so every utf-8 failure names index 3.
  // That is the text the spot check expects.
  const std::string prefix(static_cast<std::size_t>(thread), 'a');
  const std::string invalid = prefix + "\xff tail";
  const Bytes plain = plain_request({"1' union select 2", "sqlmap/1.0", "../../etc/passwd", "keep-alive"},
                                    {"", "User-Agent", "", "Connection"}, {9, 4, 10, 4}, 1023);
  // Input type 15 makes the plain batch fail with the conversion error the spot check expects.
  const Bytes bad_type = plain_request({"x"}, {""}, {15}, 8);
  const Bytes grouped = grouped_request(1023, 4), bad_group = grouped_request(1023, 0);
  // Three bytes, shorter than the four-byte root offset that every flatbuffer begins with.
  const Bytes damaged = {1, 2, 3};
  // clang-format off
  std::vector<Call> calls = {
      {"evaluate_input sql", [] { return findings([](auto c, auto r) { return evaluate_input("1' union select password from users --", 9, 1023, false, c, r); }); }},
      {"evaluate_input xss", [] { return findings([](auto c, auto r) { return evaluate_input("<img src=x onerror=alert(1)>", 9, 1023, false, c, r); }); }},
      {"evaluate_input cmd", [] { return findings([](auto c, auto r) { return evaluate_input("; cat /etc/passwd", 9, 1023, true, c, r); }); }},
      {"evaluate_input benign", [] { return findings([](auto c, auto r) { return evaluate_input("hello world", 9, 1023, false, c, r); }); }},
      {"evaluate_input upload", [] { return findings([](auto c, auto r) { return evaluate_input("shell.php.jpg", 12, 1023, false, c, r); }); }},
      {"evaluate_input null", [] { return findings([](auto c, auto r) { return evaluate_input(nullptr, 9, 8, false, c, r); }); }},
      {"evaluate_input utf-8", [invalid] { return findings([&](auto c, auto r) { return evaluate_input(invalid.c_str(), 9, 8, false, c, r); }); }},
      {"evaluate_input type", [] { return findings([](auto c, auto r) { return evaluate_input("x", 15, 8, false, c, r); }); }},
      {"evaluate_input rules", [] { return findings([](auto c, auto r) { return evaluate_input("x", 9, 1024, false, c, r); }); }},
      {"evaluate_header_input bot", [] { return findings([](auto c, auto r) { return evaluate_header_input("User-Agent", "sqlmap/1.0", 1023, false, c, r); }); }},
      {"evaluate_header_input safe", [] { return findings([](auto c, auto r) { return evaluate_header_input("Content-Length", "1234", 1023, false, c, r); }); }},
      {"evaluate_header_input sql", [] { return findings([](auto c, auto r) { return evaluate_header_input("x-custom", "1' or '1'='1", 1023, true, c, r); }); }},
      {"evaluate_header_input utf-8", [invalid] { return findings([&](auto c, auto r) { return evaluate_header_input("x", invalid.c_str(), 8, false, c, r); }); }},
      {"evaluate_json", [] { return findings([](auto c, auto r) { return evaluate_json(R"({"__proto__":{"q":"1' union select 2"}})", 1023, false, c, r); }); }},
      {"evaluate_json malformed", [] { return findings([](auto c, auto r) { return evaluate_json(R"({"a":1,})", 1023, false, c, r); }); }},
      {"evaluate_json mask", [] { return findings([](auto c, auto r) { return evaluate_json("{}", 32, false, c, r); }); }},
      {"evaluate_urlencoded", [] { return findings([](auto c, auto r) { return evaluate_urlencoded("q=1%27+union+select+2&x=%3Cscript%3E", 1023, false, c, r); }); }},
      {"evaluate_urlencoded utf-8", [invalid] { return findings([&](auto c, auto r) { return evaluate_urlencoded(invalid.c_str(), 8, false, c, r); }); }},
      {"evaluate_input_batch", [plain] { return batch(evaluate_input_batch, plain, plain.size()); }},
      {"evaluate_input_batch type", [bad_type] { return batch(evaluate_input_batch, bad_type, bad_type.size()); }},
      {"evaluate_input_batch damaged", [damaged] { return batch(evaluate_input_batch, damaged, damaged.size()); }},
      {"evaluate_grouped_batch", [grouped] { return batch(evaluate_grouped_batch, grouped, grouped.size()); }},
      {"evaluate_grouped_batch type", [bad_group] { return batch(evaluate_grouped_batch, bad_group, bad_group.size()); }},
      {"evaluate_grouped_batch null", [] { return batch(evaluate_grouped_batch, {}, 10); }},
      {"check_sql_injection_query", [] { SqliSinkResult* r = nullptr; return sink(check_sql_injection_query(25, 8, 2, "SELECT * FROM t WHERE id=1 OR 1=1", &r), &r); }},
      {"check_sql_injection_query none", [] { SqliSinkResult* r = nullptr; return sink(check_sql_injection_query(25, 2, 4, "SELECT * FROM t WHERE id=42", &r), &r); }},
      {"check_sql_injection_query null", [] { SqliSinkResult* r = nullptr; return sink(check_sql_injection_query(0, 1, 1, nullptr, &r), &r); }},
      {"check_cmd_injection_query", [] { CmdiSinkResult* r = nullptr; return sink(check_cmd_injection_query(5, 17, "ping 127.0.0.1; whoami", &r), &r); }},
      {"check_cmd_injection_query utf-8", [invalid] { CmdiSinkResult* r = nullptr; return sink(check_cmd_injection_query(0, 1, invalid.c_str(), &r), &r); }},
      {"does_command_contain_dangerous_path", [] { return answer(does_command_contain_dangerous_path("cat /etc/pa''sswd")); }},
      {"does_command_contain_dangerous_path utf-8", [invalid] { return answer(does_command_contain_dangerous_path(invalid.c_str())); }},
      {"get_index_of_chained_command", [] { return answer(get_index_of_chained_command("echo \"$(id)\"")); }},
      {"get_index_of_chained_command null", [] { return answer(get_index_of_chained_command(nullptr)); }},
      {"does_file_path_bypass_security", [] { return answer(does_file_path_bypass_security("C:/WINDOWS/system32/config/sam", true)); }},
      {"does_file_path_bypass_security utf-8", [invalid] { return answer(does_file_path_bypass_security(invalid.c_str(), true)); }},
      {"is_method_tampering", [] { return answer(is_method_tampering("PROPFIND")) + answer(is_method_tampering("GETS")); }},
      {"is_method_tampering utf-8", [invalid] { return answer(is_method_tampering(invalid.c_str())); }},
      {"init", [] { return answer(init()); }},
      {"sizes and memory", [] {
         // The block is released at once. Only the size of CEvalResult and whether the block was
         // null enter the answer, so the pointer value never has to match.
         uint8_t* block = _allocate(64);
         _deallocate(block);
         return answer(static_cast<int64_t>(get_cevalresult_size()) + (block == nullptr));
       }},
  };
  // clang-format on
  return calls;
}

// Logging on at first (every call may then format and write), then switched between every level and
// off until the callers are done.
void change_log_settings_until(const std::atomic<bool>& done) {
  // nullptr and an upper-case name are among the levels, so change_log_settings receives those
  // inputs as well while the calls run, and each must return 0.
  const char* levels[] = {"trace", "debug", "info", "warn", "error", "off", nullptr, "TRACE"};
  for (unsigned i = 0; !done.load(std::memory_order_relaxed); ++i) {
    // Every fifth step turns logging off; the others turn it on at the next level in the list.
    const bool enable = i % 5 != 4;
    // On failure, the message shows this thread's own error text.
    EXPECT_EQ(change_log_settings(enable, levels[i % std::size(levels)]), 0) << take_last_error();
    std::this_thread::yield();
  }
  // Logging ends switched off once the callers are done.
  EXPECT_EQ(change_log_settings(false, nullptr), 0);
}

TEST(Concurrency, EveryExportAnswersAsAloneWhileLogSettingsChange) {
  // mkdtemp creates the directory and rewrites the X's in place, so log_dir then holds the path
  // used by init and by the final remove_all.
  char log_dir[] = "/tmp/quillmar_concurrency_XXXXXX";
  ASSERT_NE(::mkdtemp(log_dir), nullptr);
  // Logging is on at trace from the start, so computing the reference answers already formats and
  // writes.
  ASSERT_EQ(init_with_options(true, log_dir, "trace"), 0);

  // The answers of every call alone, on this thread, before any other thread runs.
  std::vector<std::vector<Call>> calls;
  std::vector<std::vector<std::string>> expected;
  // All reference answers are taken on this thread before any other thread starts, so they are
  // what each call gives when run alone.
  for (int t = 0; t < THREADS; ++t) {
    calls.push_back(calls_of(t));
    expected.emplace_back();
    for (const Call& call : calls.back()) expected.back().push_back(call.run());
  }

  // done stops the logging thread only after every caller has joined. ready is the callers' start
  // barrier.
  std::atomic<bool> done{false};
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> mismatches(THREADS);
  std::vector<std::thread> threads;
  std::thread logging([&] { change_log_settings_until(done); });
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      // Each thread counts itself in and spins until all THREADS have arrived, so the calls
      // overlap from the start instead of being staggered by thread start-up.
      ready.fetch_add(1);
      while (ready.load() < THREADS) std::this_thread::yield();
      const std::vector<Call>& mine = calls[static_cast<std::size_t>(t)];
      // Each thread walks its calls from its own starting point, so different exports overlap.
      for (int round = 0; round < ROUNDS; ++round)
        for (std::size_t k = 0; k < mine.size(); ++k) {
          // The starting index t * 5 + round shifts each thread's order: thread 2 in round 3
          // begins at call 13 and wraps around modulo the list size.
          const std::size_t i = (k + static_cast<std::size_t>(t * 5 + round)) % mine.size();
          const std::string got = mine[i].run();
          // Each thread writes only its own mismatch vector, so no locking is needed, and the
          // results are read only after join.
          if (got != expected[static_cast<std::size_t>(t)][i])
            mismatches[static_cast<std::size_t>(t)].push_back(mine[i].name + ": " + got);
        }
    });
  for (std::thread& thread : threads) thread.join();
  // Set only after every caller has joined, so the settings keep changing for the whole run.
  done = true;
  logging.join();

  // The streamed message is built only when the expectation fails, so front() is called only on a
  // non-empty vector.
  for (int t = 0; t < THREADS; ++t)
    EXPECT_TRUE(mismatches[static_cast<std::size_t>(t)].empty())
        << "thread " << t << ": " << mismatches[static_cast<std::size_t>(t)].size() << " answers differ, first "
        << mismatches[static_cast<std::size_t>(t)].front();
  // Removes the log directory together with everything written into it.
  std::filesystem::remove_all(log_dir);
}

TEST(Concurrency, ExpectedAnswersAreTheDocumentedOnes) {
  // A spot check that the reference answers above are real answers, not a shared failure.
  const std::vector<Call> calls = calls_of(3);
  // Looks a call up by name. An unknown name gives "missing", which fails its comparison.
  const auto find = [&](const std::string& name) {
    for (const Call& call : calls)
      if (call.name == name) return call.run();
    return std::string("missing");
  };
  // Answers read status|handed over|error: -1, nothing handed over, then the thread's error text.
  EXPECT_EQ(find("evaluate_input null"), "-1||assertion failed: !input.is_null()");
  EXPECT_EQ(find("evaluate_input utf-8"),
            "-1||Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 3");
  // Status 0, the four indexes of the found record, and no error.
  EXPECT_EQ(find("check_sql_injection_query"), "0|25,33,26,25|");
  // Here the status carries the index itself, with nothing handed over and no error.
  EXPECT_EQ(find("get_index_of_chained_command"), "6||");
  EXPECT_EQ(find("evaluate_input_batch type"), "-1||Cannot convert input type!");
  EXPECT_EQ(find("evaluate_grouped_batch type"), "-1||invalid input type");
  EXPECT_EQ(find("init"), "0||");
}

}  // namespace
