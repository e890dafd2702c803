#include "core/evaluation/rules/signatures.h"

#include <fmt/format.h>

#include <bit>
#include <string>

#include "base/failure.h"

namespace torvane {
namespace {

std::vector<std::string> patterns_of(std::span<const StaticSignature> table) {
  if (table.size() > CompiledSignatures::MAX_SIGNATURES)
    throw Failure(fmt::format("signature table of {} entries: at most {} are supported", table.size(),
                              CompiledSignatures::MAX_SIGNATURES));
  std::vector<std::string> patterns;
  patterns.reserve(table.size());
  for (const StaticSignature& signature : table) patterns.emplace_back(signature.pattern);
  return patterns;
}

}  // namespace

CompiledSignatures::CompiledSignatures(std::span<const StaticSignature> table)
    : table_(table), patterns_(patterns_of(table)) {
  prerequisites_.reserve(table.size());
  for (const StaticSignature& signature : table) {
    Prerequisites p;
    p.min_length = signature.min_length;
    if (signature.all_of) {
      for (const char32_t c : *signature.all_of) {
        if (c > 127)
          p.never = true;
        else
          p.all_of.add(static_cast<unsigned char>(c));
      }
    }
    if (signature.any_of) {  // characters above 127 never count; an empty mask is never met
      p.any_of.emplace();
      for (const char32_t c : *signature.any_of)
        if (c <= 127) p.any_of->add(static_cast<unsigned char>(c));
    }
    if (signature.excluded_input_types) {
      for (const std::uint8_t d : *signature.excluded_input_types) {
        p.excluded[d >> 6] |= std::uint64_t{1} << (d & 63);
        if ((d & (1 | 2 | 8)) == 0) p.excluded_without_type = true;
      }
    }
    prerequisites_.push_back(p);
  }
}

std::uint64_t CompiledSignatures::candidates(std::size_t text_length, const AsciiSet& ascii_set,
                                             std::uint8_t input_type) const {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < prerequisites_.size(); ++i) {
    const Prerequisites& p = prerequisites_[i];
    if (p.never || text_length < p.min_length) continue;
    const bool excluded =
        input_type != 0 ? ((p.excluded[input_type >> 6] >> (input_type & 63)) & 1) != 0 : p.excluded_without_type;
    if (excluded) continue;
    if ((ascii_set.low & p.all_of.low) != p.all_of.low || (ascii_set.high & p.all_of.high) != p.all_of.high) continue;
    if (p.any_of && ((ascii_set.low & p.any_of->low) | (ascii_set.high & p.any_of->high)) == 0) continue;
    bits |= std::uint64_t{1} << i;
  }
  return bits;
}

std::optional<Matches> match_signatures(const CompiledSignatures& list, std::string_view text,
                                        const AsciiSet& ascii_set, std::uint8_t input_type) {
  const std::uint64_t candidates = list.candidates(text.size(), ascii_set, input_type);
  if (candidates == 0) return std::nullopt;

  // One pattern alone is cheapest on its own; several are found in one scan of the set.
  std::uint64_t matched = 0;
  if (std::has_single_bit(candidates)) {
    if (list.patterns().member(static_cast<std::size_t>(std::countr_zero(candidates))).is_match(text))
      matched = candidates;
  } else {
    matched = list.patterns().matching_bits(text) & candidates;
  }
  if (matched == 0) return std::nullopt;

  Matches matches;
  matches.reserve(static_cast<std::size_t>(std::popcount(matched)));
  const auto table = list.table();
  for (std::size_t i = 0; i < table.size(); ++i)
    if ((matched >> i) & 1) matches.push_back(RuleMatch{table[i].identifier, table[i].kind});
  return matches;
}

}  // namespace torvane
