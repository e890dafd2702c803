#include "core/evaluation/rules/signatures.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "base/failure.h"
#include "text/regex_literals.h"

namespace torvane {

// The required literals of a table: the distinct texts, and per signature its entries as lists
// of text numbers.
struct CompiledSignatures::Literals {
  std::vector<std::string> texts;
  std::vector<std::vector<std::vector<std::uint32_t>>> entries;  // [signature][entry] -> text numbers
  std::uint64_t without_assertions = 0;
};

CompiledSignatures::Literals CompiledSignatures::literals_of(std::span<const StaticSignature> table) {
  if (table.size() > CompiledSignatures::MAX_SIGNATURES)
    throw Failure(fmt::format("signature table of {} entries: at most {} are supported", table.size(),
                              CompiledSignatures::MAX_SIGNATURES));
  CompiledSignatures::Literals literals;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const text::RequiredLiterals required = text::required_literals(table[i].pattern);
    if (!required.has_assertions) literals.without_assertions |= std::uint64_t{1} << i;
    auto& entries = literals.entries.emplace_back();
    for (const std::vector<std::string>& any : required.all_of_any) {
      auto& numbers = entries.emplace_back();
      for (const std::string& text : any) {
        auto known = std::find(literals.texts.begin(), literals.texts.end(), text);
        if (known == literals.texts.end()) known = literals.texts.insert(known, text);
        numbers.push_back(static_cast<std::uint32_t>(known - literals.texts.begin()));
      }
    }
  }
  if (literals.texts.size() > CompiledSignatures::MAX_LITERALS)
    throw Failure(fmt::format("signature table needs {} literals: at most {} are supported", literals.texts.size(),
                              CompiledSignatures::MAX_LITERALS));
  return literals;
}

namespace {

std::vector<std::string> patterns_of(std::span<const StaticSignature> table) {
  std::vector<std::string> patterns;
  patterns.reserve(table.size());
  for (const StaticSignature& signature : table) patterns.emplace_back(signature.pattern);
  return patterns;
}

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

}  // namespace

CompiledSignatures::CompiledSignatures(std::span<const StaticSignature> table)
    : CompiledSignatures(table, literals_of(table)) {}

CompiledSignatures::CompiledSignatures(std::span<const StaticSignature> table, Literals&& literals)
    : table_(table),
      patterns_(patterns_of(table)),
      without_assertions_(literals.without_assertions),
      literals_(views_of(literals.texts), text::MatchKind::Standard, true) {
  prerequisites_.reserve(table.size());
  std::uint64_t longest = 0;
  for (const StaticSignature& signature : table) {
    Prerequisites p;
    p.min_length = signature.min_length;
    longest = std::max(longest, signature.min_length);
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

  by_length_.assign(longest + 1, 0);
  for (std::size_t length = 0; length <= longest; ++length)
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].min_length <= length) by_length_[length] |= std::uint64_t{1} << i;

  entry_start_.push_back(0);
  literal_start_.push_back(0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (const std::vector<std::uint32_t>& entry : literals.entries[i]) {
      entry_literals_.insert(entry_literals_.end(), entry.begin(), entry.end());
      literal_start_.push_back(static_cast<std::uint32_t>(entry_literals_.size()));
    }
    entry_start_.push_back(static_cast<std::uint32_t>(literal_start_.size() - 1));
    if (!literals.entries[i].empty()) filtered_ |= std::uint64_t{1} << i;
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

Matches signature_matches(const CompiledSignatures& list, std::uint64_t matched) {
  std::size_t count = 0;
  for_each_bit(matched, [&](std::size_t) { ++count; });
  Matches matches;
  matches.reserve(count);
  const auto table = list.table();
  for_each_bit(matched, [&](std::size_t i) { matches.push_back(RuleMatch{table[i].identifier, table[i].kind}); });
  return matches;
}

namespace {

// Up to this length the literal search rules patterns out, and a lone candidate pattern searches the
// text on its own.
constexpr std::size_t SHORT_TEXT_MAX_BYTES = 1024;

}  // namespace

std::uint64_t matching_signatures(const CompiledSignatures& list, std::string_view text, std::uint64_t candidates) {
  // In a long text, one scan of the set is cheaper than a search for the literals (which then stop
  // often) followed by a scan; and a lone pattern's search over a long text can give up building
  // states and fall back to a slower engine (a \b pattern), where the set's automaton keeps its speed.
  if (text.size() > SHORT_TEXT_MAX_BYTES) return list.patterns().matching_bits(text, candidates) & candidates;

  // One search for the literals the candidates' patterns need rules most of them out.
  if ((candidates & list.filtered()) != 0) {
    std::array<std::uint64_t, CompiledSignatures::MAX_LITERALS / 64> present{};
    list.literals().for_each_occurrence(
        text, [&](std::uint32_t literal, std::size_t) { present[literal >> 6] |= std::uint64_t{1} << (literal & 63); });
    candidates = list.with_literals(
        candidates, [&](std::uint32_t literal) { return ((present[literal >> 6] >> (literal & 63)) & 1) != 0; });
  }
  // One pattern alone is cheapest on its own; several are found in one scan of the set.
  if ((candidates & (candidates - 1)) != 0) return list.patterns().matching_bits(text, candidates) & candidates;
  std::uint64_t matched = 0;
  for_each_bit(candidates, [&](std::size_t i) {
    if (list.pattern(i).is_match(text)) matched |= std::uint64_t{1} << i;
  });
  return matched;
}

std::optional<Matches> match_signatures(const CompiledSignatures& list, std::string_view text,
                                        const AsciiSet& ascii_set, std::uint8_t input_type) {
  const std::uint64_t candidates = list.candidates(text.size(), ascii_set, input_type);
  if (candidates == 0) return std::nullopt;
  const std::uint64_t matched = matching_signatures(list, text, candidates);
  if (matched == 0) return std::nullopt;
  return signature_matches(list, matched);
}

}  // namespace torvane
