/*
 * Tests the argument checks and empty results of evaluate_input, the layout and release functions
 * the C interface exports, and two internal helpers. These are pack_details, which fills the fixed
 * 64-byte details field, and the conversions from rule masks to rule selections. Failing calls
 * must leave the out-parameters exactly as given and report through take_last_error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi/eval_results.h"
#include "quillmar.h"
#include "take_last_error.h"

namespace {

TEST(EvaluateInput, ArgumentFailuresInCheckOrder) {
  struct Case {
    const char* input;
    uint64_t input_type;
    uint64_t rule_set;
    const char* message;
  };
  // The low 32 bits of wide are 9, a type accepted elsewhere, so its rejection shows the full 64
  // bits are range-tested rather than truncated. The last rule_set row does the same with 8.
  const uint64_t wide = (uint64_t{1} << 32) + 9;
  // Row order shows the check order. A null input wins over a bad type or rule set, and invalid
  // UTF-8 is reported before the zero type and rule set of its row.
  const Case cases[] = {
      {nullptr, 9, 8, "assertion failed: !input.is_null()"},
      {nullptr, 0, 0, "assertion failed: !input.is_null()"},
      {"ab\xC3", 9, 8, "Failed to convert input string: incomplete utf-8 byte sequence from index 2"},
      {"a\xFF" "b", 0, 0, "Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xE0\x80\x80", 9, 8, "Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", 9, 8, "Failed to convert input string: invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF0\x9F\x98" "x", 9, 8, "Failed to convert input string: invalid utf-8 sequence of 3 bytes from index 0"},
      {"abc", 0, 8, "Failed evaluate_input: Failed to convert input_type"},
      {"abc", 15, 8, "Failed evaluate_input: Failed to convert input_type"},
      {"abc", wide, 8, "Failed evaluate_input: Failed to convert input_type"},
      {"abc", 9, 0, "Failed evaluate_input: Failed to convert rule_set"},
      {"abc", 9, 1024, "Failed evaluate_input: Failed to convert rule_set"},
      {"abc", 9, uint64_t{1} << 63, "Failed evaluate_input: Failed to convert rule_set"},
      {"abc", 9, (uint64_t{1} << 32) | 8, "Failed evaluate_input: Failed to convert rule_set"},
  };
  for (const Case& c : cases) {
    uint64_t count = 77;
    // 0x1 and 77 are sentinels that no successful call would produce, so any write to either
    // out-parameter on failure shows.
    CEvalResult* results = reinterpret_cast<CEvalResult*>(0x1);
    EXPECT_EQ(evaluate_input(c.input, c.input_type, c.rule_set, false, &count, &results), -1) << c.message;
    EXPECT_EQ(count, 77u) << "out-parameters stay untouched";
    EXPECT_EQ(results, reinterpret_cast<CEvalResult*>(0x1));
    EXPECT_EQ(take_last_error(), c.message);
  }
}

TEST(EvaluateInput, NullOutParametersFailInsteadOfCrashing) {
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  EXPECT_EQ(evaluate_input("abc", 9, 8, false, nullptr, &results), -1);
  EXPECT_EQ(take_last_error(), "assertion failed: !out_count.is_null()");
  EXPECT_EQ(evaluate_input("abc", 9, 8, false, &count, nullptr), -1);
  EXPECT_EQ(take_last_error(), "assertion failed: !out_results.is_null()");
}

TEST(EvaluateInput, NoFindingsGiveZeroAndNull) {
  for (const char* input : {"", "hello", "abc123"}) {
    uint64_t count = 5;
    CEvalResult* results = reinterpret_cast<CEvalResult*>(0x1);
    // 1023 sets all ten rule bits. With no finding the count becomes 0 and the results pointer
    // null.
    ASSERT_EQ(evaluate_input(input, 9, 1023, false, &count, &results), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(results, nullptr);
  }
  // A rule that does not apply to the input type is passed over: sql-injection on Method.
  uint64_t count = 5;
  CEvalResult* results = nullptr;
  ASSERT_EQ(evaluate_input("' union select 1 --", 7, 8, true, &count, &results), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(results, nullptr);
}

TEST(MemoryExports, SizesAndFrees) {
  EXPECT_EQ(get_cevalresult_size(), 88u);
  EXPECT_EQ(sizeof(CEvalResult), 88u);
  // The 64-byte details field starting at offset 24 ends exactly at 88, the size
  // get_cevalresult_size reports.
  EXPECT_EQ(offsetof(CEvalResult, score), 16u);
  EXPECT_EQ(offsetof(CEvalResult, details), 24u);
  EXPECT_EQ(sizeof(SqliSinkResult), 32u);
  EXPECT_EQ(free_eval_result(nullptr), 0);
  EXPECT_EQ(free_batch_result(nullptr), 0);
  EXPECT_EQ(free_check_query_sink_result(nullptr), 0);
  uint8_t* block = _allocate(100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 100);
  _deallocate(block);
  _deallocate(nullptr);
}

std::vector<char> packed(std::vector<std::string_view> texts) {
  char details[64];
  // Prefilling with 0x55 makes any byte pack_details leaves unwritten visible, since every
  // expectation holds zeros past the packed texts.
  std::memset(details, 0x55, sizeof details);
  quillmar_c::pack_details(texts, details);
  return std::vector<char>(details, details + 64);
}

TEST(DetailsPacking, ExactBytes) {
  std::vector<char> expected(64, 0);
  std::memcpy(expected.data(), "union\0select", 12);
  EXPECT_EQ(packed({"union", "select"}), expected);

  EXPECT_EQ(packed({}), std::vector<char>(64, 0));
  // Each text takes its length plus a NUL, and the total must stay within 63 bytes. 63 x's need 64
  // and are dropped, while the 62 y's below need exactly 63.
  EXPECT_EQ(packed({std::string_view(std::string(63, 'x'))}), std::vector<char>(64, 0));

  const std::string fits(62, 'y');  // 62 + NUL = 63 < 64
  expected.assign(64, 0);
  std::memcpy(expected.data(), fits.data(), 62);
  EXPECT_EQ(packed({fits, "z"}), expected) << "a later text that does not fit is dropped";

  expected.assign(64, 0);
  std::memcpy(expected.data(), "a\0\0b", 4);
  EXPECT_EQ(packed({"a", "", "b"}), expected) << "an empty text takes one byte";

  // Packing stops at the first text that does not fit, even when a later one would.
  const std::string sixty(60, 'q');
  expected.assign(64, 0);
  std::memcpy(expected.data(), sixty.data(), 60);
  // 60 q's take 61 bytes, and "abcd" would need 5 more, reaching 66. Packing ends there, so "a",
  // needing only 2, is dropped as well.
  EXPECT_EQ(packed({sixty, "abcd", "a"}), expected);
}

TEST(RuleMasks, Conversions) {
  using torvane::RuleId;
  EXPECT_TRUE(quillmar_c::rules_from_rule_set(0).empty());
  EXPECT_TRUE(quillmar_c::rules_from_rule_set(1024).empty());
  // 1023 is the ten low bits, one rule each, while 1024 lies past them and gives nothing.
  EXPECT_EQ(quillmar_c::rules_from_rule_set(1023).size(), 10u);
  auto listed = [](const torvane::RuleSelection& rules) { return std::vector<RuleId>(rules.begin(), rules.end()); };
  EXPECT_EQ(listed(quillmar_c::rules_from_rule_set(40)), (std::vector<RuleId>{RuleId::SqlInjection, RuleId::NosqlInjectionMongo}));
  // The body mask has no rule for bit 32. So 40 keeps only SQL injection out of 32 + 8, and 1023
  // yields nine rules instead of ten.
  EXPECT_TRUE(quillmar_c::rules_from_body_mask(32).empty());
  EXPECT_EQ(listed(quillmar_c::rules_from_body_mask(40)), std::vector<RuleId>{RuleId::SqlInjection});
  EXPECT_EQ(quillmar_c::rules_from_body_mask(1023).size(), 9u);
  EXPECT_TRUE(quillmar_c::rules_from_body_mask(uint64_t{1} << 63).empty());
}

}  // namespace
