#include "text/regex.h"

#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "base/workspace.h"
#include "text/ascii.h"
#include "text/regex_literals.h"
#include "text/regex_translate.h"
#include "text/utf8.h"

namespace torvane::text {
namespace {

// A counted repetition with a larger upper bound keeps its pattern out of a set's automaton.
constexpr std::uint32_t WIDEST_COUNTER_IN_A_SET = 32;

// Per compiled object (one copy per workspace): the program plus the DFA caches, which RE2 grows on demand up to
// this bound (and falls back to its slower linear-time engines beyond it).
// (Measured on 1 MB of mixed text: at 2 MB some of the rules' patterns fall back to RE2's slower
// engines; at 4 MB none does, and the signature sets scan at full speed with 8 MB.)
constexpr std::int64_t REGEX_MAX_MEM = 4 << 20;
constexpr std::int64_t SET_MAX_MEM = 8 << 20;

re2::RE2::Options options(std::int64_t max_mem) {
  re2::RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(max_mem);
  return o;
}

std::unique_ptr<re2::RE2> compile(const std::string& translated, const std::string& pattern) {
  auto re = std::make_unique<re2::RE2>(translated, options(REGEX_MAX_MEM));
  if (!re->ok()) throw Failure(fmt::format("regex compile error: {} in pattern {:?}", re->error(), pattern));
  return re;
}

// The call's own compiled copy of a pattern, built in its workspace on first use there.
const re2::RE2& compiled(Workspace& workspace, std::size_t slot, const std::string& translated,
                         const std::string& pattern) {
  return *workspace.get<std::unique_ptr<re2::RE2>>(slot, [&] { return compile(translated, pattern); });
}

std::unique_ptr<re2::RE2::Set> compile_set(const std::vector<std::unique_ptr<Regex>>& members,
                                           const std::vector<int>& in_set) {
  auto built = std::make_unique<re2::RE2::Set>(options(SET_MAX_MEM), re2::RE2::UNANCHORED);
  for (const int i : in_set) {
    const Regex& member = *members[static_cast<std::size_t>(i)];
    std::string error;
    if (built->Add(member.translation(), &error) < 0)
      throw Failure(fmt::format("regex set: {} in pattern {:?}", error, member.pattern()));
  }
  if (!built->Compile()) throw Failure("regex set: out of memory compiling the set");
  return built;
}

// RE2 tells a group that did not take part from an empty one by a null data pointer, so the text
// searched must never have one itself.
re2::StringPiece piece(std::string_view text) {
  static constexpr char EMPTY[] = "";
  return text.data() == nullptr ? re2::StringPiece(EMPTY, 0) : re2::StringPiece(text.data(), text.size());
}

// Whether text holds a literal given in lower case, ASCII letters compared without regard to case.
// Each position is tested with one 8-byte load: its bytes, with bit 5 set where the literal has a
// letter (which folds exactly the two cases of that letter together), are compared with the
// literal's first bytes; only a hit is compared in full. Linear in the text, without branches that
// depend on how often the literal's first letters occur.
bool holds(std::string_view text, std::string_view literal) {
  const std::size_t n = literal.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  // The literal's first (up to) 8 bytes, the bits to fold and the bytes to compare, laid out as the
  // text's bytes are when loaded, whatever the byte order.
  unsigned char word_bytes[8] = {}, fold_bytes[8] = {}, mask_bytes[8] = {};
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 8); ++k) {
    word_bytes[k] = static_cast<unsigned char>(literal[k]);
    fold_bytes[k] = is_ascii_letter(literal[k]) ? 0x20 : 0;
    mask_bytes[k] = 0xFF;
  }
  std::uint64_t word, fold, mask;
  std::memcpy(&word, word_bytes, 8);
  std::memcpy(&fold, fold_bytes, 8);
  std::memcpy(&mask, mask_bytes, 8);
  const std::size_t starts = text.size() - n + 1;
  const std::size_t loadable = text.size() >= 8 ? std::min(starts, text.size() - 7) : 0;  // i + 8 <= size
  std::size_t i = 0;
  for (; i < loadable; ++i) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text.data() + i, 8);
    if (((bytes | fold) & mask) == word && (n <= 8 || equals_ignoring_ascii_case(text.substr(i, n), literal)))
      return true;
  }
  for (; i < starts; ++i)
    if (equals_ignoring_ascii_case(text.substr(i, n), literal)) return true;
  return false;
}

// Offset of the character after the one at i (i + 1 at or past the end).
std::size_t next_char_offset(std::string_view text, std::size_t i) {
  if (i >= text.size()) return i + 1;
  return i + utf8_sequence_length(static_cast<unsigned char>(text[i]));
}

}  // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, SetMember{}) {
  // Compiled here once so that a bad pattern fails at construction; the copy stays in the pool.
  const WorkspaceLease workspace;
  compiled(*workspace, slot_, translation_, pattern_);
}

Regex::Regex(std::string_view pattern, SetMember) : pattern_(pattern) {
  TranslatedRegex translated = translate_regex(pattern);
  translation_ = std::move(translated.re2_pattern);
  reports_positions_ = translated.reports_positions;
  widest_counter_ = translated.widest_counter;
  slot_ = Workspace::new_slot();
}

Regex::~Regex() { Workspace::clear_slot(slot_); }

bool Regex::is_match(std::string_view text) const {
  const WorkspaceLease workspace;
  const re2::RE2& re = compiled(*workspace, slot_, translation_, pattern_);
  const re2::StringPiece subject = piece(text);
  return re.Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

void Regex::for_each_match_impl(std::string_view text, Callback callback, void* f) const {
  if (!reports_positions_)
    throw Failure(
        fmt::format("regex {:?}: \\b is only supported in yes/no tests, not in searches for positions", pattern_));
  const WorkspaceLease workspace;
  const re2::RE2& re = compiled(*workspace, slot_, translation_, pattern_);
  const re2::StringPiece subject = piece(text);
  std::size_t search_from = 0;
  std::optional<std::size_t> last_match_end;
  while (search_from <= subject.size()) {
    re2::StringPiece m;
    if (!re.Match(subject, search_from, subject.size(), re2::RE2::UNANCHORED, &m, 1)) return;
    const std::size_t start = static_cast<std::size_t>(m.data() - subject.data());
    const std::size_t end = start + m.size();
    if (start == end) {
      search_from = next_char_offset(text, end);
      if (last_match_end == end) continue;  // no empty match right after a match
    } else {
      search_from = end;
    }
    last_match_end = end;
    if (!callback(f, Span{start, end})) return;
  }
}

std::vector<Span> Regex::find_all(std::string_view text) const {
  std::vector<Span> spans;
  for_each_match(text, [&](Span span) {
    spans.push_back(span);
    return true;
  });
  return spans;
}

std::optional<std::vector<std::optional<Span>>> Regex::captures_at(std::string_view text, std::size_t start) const {
  if (!reports_positions_)
    throw Failure(
        fmt::format("regex {:?}: \\b is only supported in yes/no tests, not in searches for captures", pattern_));
  if (start > text.size()) throw Failure(fmt::format("regex {:?}: capture search starts past the text", pattern_));
  const WorkspaceLease workspace;
  const re2::RE2& re = compiled(*workspace, slot_, translation_, pattern_);
  const re2::StringPiece slice = piece(text.substr(start));
  const std::size_t groups = static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1;
  std::array<re2::StringPiece, 16> few;
  std::vector<re2::StringPiece> many(groups > few.size() ? groups : 0);
  re2::StringPiece* pieces = groups > few.size() ? many.data() : few.data();
  if (!re.Match(slice, 0, slice.size(), re2::RE2::UNANCHORED, pieces, static_cast<int>(groups))) return std::nullopt;
  std::vector<std::optional<Span>> out(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    if (pieces[g].data() == nullptr) continue;
    const auto offset = static_cast<std::size_t>(pieces[g].data() - slice.data());
    out[g] = Span{offset, offset + pieces[g].size()};
  }
  return out;
}

std::string Regex::replace_all(std::string_view text, std::string_view literal_replacement) const {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for_each_match(text, [&](Span span) {
    out.append(text.substr(copied, span.start - copied));
    out.append(literal_replacement);
    copied = span.end;
    return true;
  });
  out.append(text.substr(copied));
  return out;
}

RegexSet::RegexSet(std::vector<std::string> patterns) : slot_(Workspace::new_slot()), scratch_slot_(Workspace::new_slot()) {
  members_.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    try {
      members_.push_back(std::unique_ptr<Regex>(new Regex(patterns[i], Regex::SetMember{})));
      if (members_.back()->widest_counter_ <= WIDEST_COUNTER_IN_A_SET) {
        in_set_.push_back(static_cast<int>(i));
        continue;
      }
      members_.back()->is_match("");  // compiled once here, so that a bad pattern fails at construction
      alone_.push_back(i);
      alone_literals_.push_back(required_literals(patterns[i]).all_of_any);
      if (i < 64) alone_bits_ |= std::uint64_t{1} << i;
    } catch (const Failure& failure) {
      throw Failure(fmt::format("pattern {} of the set", i), failure);
    }
  }
  std::vector<int> ignored;
  set_matching("", ignored);  // compiles the set once, so that a pattern RE2 rejects fails here
}

RegexSet::~RegexSet() {
  Workspace::clear_slot(slot_);
  Workspace::clear_slot(scratch_slot_);
}

bool RegexSet::set_matching(std::string_view text, std::vector<int>& out) const {
  out.clear();
  if (in_set_.empty()) return true;
  const WorkspaceLease workspace;
  const re2::RE2::Set& set =
      *workspace->get<std::unique_ptr<re2::RE2::Set>>(slot_, [&] { return compile_set(members_, in_set_); });
  re2::RE2::Set::ErrorInfo error{re2::RE2::Set::kNoError};
  if (set.Match(piece(text), &out, &error)) {
    for (int& hit : out) hit = in_set_[static_cast<std::size_t>(hit)];
    return true;
  }
  out.clear();
  if (error.kind == re2::RE2::Set::kNoError) return true;
  if (error.kind != re2::RE2::Set::kOutOfMemory)
    throw Failure(fmt::format("regex set: match failed with error kind {}", static_cast<int>(error.kind)));
  return false;
}

bool RegexSet::alone_matches(std::size_t k, std::string_view text) const {
  for (const std::vector<std::string>& any_of : alone_literals_[k])
    if (std::none_of(any_of.begin(), any_of.end(), [text](const std::string& literal) { return holds(text, literal); }))
      return false;
  return members_[alone_[k]]->is_match(text);
}

void RegexSet::matching(std::string_view text, std::vector<int>& out) const {
  if (!set_matching(text, out)) {
    matching_one_by_one(text, out);
    return;
  }
  for (std::size_t k = 0; k < alone_.size(); ++k)
    if (alone_matches(k, text)) out.push_back(static_cast<int>(alone_[k]));
  std::sort(out.begin(), out.end());
}

std::uint64_t RegexSet::matching_bits(std::string_view text, std::uint64_t wanted) const {
  if (members_.size() > 64) throw Failure("regex set: matching_bits needs a set of at most 64 patterns");
  const WorkspaceLease workspace;
  std::vector<int>& hits = workspace->get<std::vector<int>>(scratch_slot_, [] { return std::vector<int>(); });
  std::uint64_t bits = 0;
  if ((wanted & ~alone_bits_) != 0) {
    if (!set_matching(text, hits)) matching_one_by_one(text, hits);
    for (const int i : hits) bits |= std::uint64_t{1} << i;
  }
  for (std::size_t k = 0; k < alone_.size(); ++k) {
    const std::size_t i = alone_[k];
    if (((wanted >> i) & 1u) != 0 && ((bits >> i) & 1u) == 0 && alone_matches(k, text)) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

void RegexSet::matching_one_by_one(std::string_view text, std::vector<int>& out) const {
  out.clear();
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (members_[i]->is_match(text)) out.push_back(static_cast<int>(i));
}

}  // namespace torvane::text
