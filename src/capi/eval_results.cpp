/*
 * Turns the C API's rule bit masks into rule selections, and copies evaluation results into one
 * malloc'd array of packed CEvalResult records for the caller.
 */
#include "capi/eval_results.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quillmar_c {

namespace {

constexpr std::uint64_t ALL_RULES = 0x3FF;
constexpr std::uint64_t NOSQL_INJECTION_MONGO = 32;

torvane::RuleSelection rules_from_mask(std::uint64_t mask, std::uint64_t passed_over) {
  torvane::RuleSelection rules;
  // A mask with any bit above the ten rule bits selects no rule at all. For example, 0x401 gives
  // an empty selection, not just rule 1.
  if (mask > ALL_RULES) return rules;
  // rest & (~rest+1) isolates the lowest set bit and rest &= rest-1 clears it, so mask 0b1010
  // yields rules 2 then 8.
  for (std::uint64_t rest = mask & ~passed_over; rest != 0; rest &= rest - 1)
    rules.push_back(static_cast<torvane::RuleId>(rest & (~rest + 1)));  // the lowest bit left
  return rules;
}

}  // namespace

torvane::RuleSelection rules_from_rule_set(std::uint64_t mask) { return rules_from_mask(mask, 0); }

torvane::RuleSelection rules_from_body_mask(std::uint64_t mask) {
  // Body masks never select the NoSQL Mongo rule, even when bit 32 is set.
  return rules_from_mask(mask, NOSQL_INJECTION_MONGO);
}

void pack_details(const std::vector<std::string_view>& texts, char (&details)[64]) {
  std::memset(details, 0, sizeof details);
  std::size_t position = 0;
  for (const std::string_view text : texts) {
    // Each text takes its length plus one NUL. Using >= keeps at least one zero byte at the end.
    // "abc","de" fill 7 bytes, while a 63-byte text and every text after it are dropped.
    if (position + text.size() + 1 >= sizeof details) break;
    std::memcpy(details + position, text.data(), text.size());
    position += text.size() + 1;
  }
}

void write_eval_results(const std::vector<torvane::EvalResult>& results, uint64_t* out_count, CEvalResult** out_results) {
  // No results means no allocation: the count is 0 and the pointer is null.
  if (results.empty()) {
    *out_count = 0;
    *out_results = nullptr;
    return;
  }
  auto* records = static_cast<CEvalResult*>(std::malloc(sizeof(CEvalResult) * results.size()));
  // Throws before any out-parameter is written, so a failed allocation leaves them untouched.
  if (records == nullptr) throw std::bad_alloc();
  for (std::size_t i = 0; i < results.size(); ++i) {
    CEvalResult record{};
    record.rule = static_cast<std::int16_t>(results[i].rule);
    record.input_type = static_cast<std::uint8_t>(results[i].input_type);
    record.score = results[i].score;
    pack_details(results[i].details, record.details);
    std::memcpy(&records[i], &record, sizeof record);
  }
  *out_count = results.size();
  *out_results = records;
}

}  // namespace quillmar_c
