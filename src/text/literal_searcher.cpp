#include "text/literal_searcher.h"

#include <algorithm>
#include <deque>
#include <fmt/format.h>
#include <limits>

#include "base/failure.h"

namespace torvane::text {

namespace {

unsigned char fold_ascii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b; }

}  // namespace

LiteralSearcher::LiteralSearcher(std::initializer_list<std::string_view> literals, MatchKind kind,
                                 bool ascii_case_insensitive)
    : LiteralSearcher(std::span<const std::string_view>(literals.begin(), literals.size()), kind,
                      ascii_case_insensitive) {}

LiteralSearcher::LiteralSearcher(std::span<const std::string_view> literals, MatchKind kind,
                                 bool ascii_case_insensitive)
    : kind_(kind), pattern_count_(literals.size()) {
  if (literals.size() >= NO_PATTERN) throw Failure("literal searcher: too many literals");
  const auto fold = [&](unsigned char b) { return ascii_case_insensitive ? fold_ascii(b) : b; };

  // Byte classes: every byte that occurs in a (folded) literal gets its own class; all other
  // bytes share class 0, since they leave every literal alike. A byte and its folded form share.
  bool used[256] = {};
  std::size_t total_bytes = 0;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (literals[i].empty()) throw Failure(fmt::format("literal searcher: literal {} is empty", i));
    for (char c : literals[i]) used[fold(static_cast<unsigned char>(c))] = true;
    total_bytes += literals[i].size();
  }
  int used_count = 0;
  for (bool u : used) used_count += u ? 1 : 0;
  // Class 0 exists only when some byte is unused (then at most 255 used classes follow it).
  std::uint32_t classes = used_count == 256 ? 0 : 1;
  std::uint8_t class_of_folded[256] = {};
  for (int b = 0; b < 256; ++b)
    if (used[b]) class_of_folded[b] = static_cast<std::uint8_t>(classes++);
  for (int b = 0; b < 256; ++b) byte_class_[b] = class_of_folded[fold(static_cast<unsigned char>(b))];
  class_count_ = classes;

  const std::size_t max_states = total_bytes + 1;
  if (max_states * classes > std::numeric_limits<std::uint32_t>::max())
    throw Failure("literal searcher: automaton too large");

  // Trie of the literals in class space; goto entries are 0 where there is no child (the root,
  // state 0, is nobody's child). Of literals that are equal after folding, the first one owns
  // the state.
  std::vector<std::uint32_t> next;  // [state * classes + class]
  std::vector<StateInfo> info;
  next.reserve(max_states * classes);
  info.reserve(max_states);
  const auto add_state = [&](std::uint32_t depth) {
    next.resize(next.size() + classes, 0);
    info.push_back({depth, NO_PATTERN, NO_PATTERN, 0, NO_PATTERN});
    return static_cast<std::uint32_t>(info.size() - 1);
  };
  add_state(0);
  lengths_.reserve(literals.size());
  for (const std::string_view literal : literals) lengths_.push_back(static_cast<std::uint32_t>(literal.size()));
  for (std::size_t i = 0; i < literals.size(); ++i) {
    std::uint32_t state = 0;
    for (char c : literals[i]) {
      const std::uint32_t cls = byte_class_[static_cast<unsigned char>(c)];
      std::uint32_t child = next[std::size_t{state} * classes + cls];
      if (child == 0) {
        child = add_state(info[state].depth + 1);
        next[std::size_t{state} * classes + cls] = child;
      }
      state = child;
    }
    if (info[state].own_pattern == NO_PATTERN) info[state].own_pattern = static_cast<std::uint32_t>(i);
  }
  const std::uint32_t state_count = static_cast<std::uint32_t>(info.size());

  // Failure links in breadth-first order turn the trie into a DFA: a missing transition of state
  // u takes the transition of u's failure state (the longest proper suffix of u that is a trie
  // path), already complete because it is shallower. Each state also learns the longest literal
  // ending at it: its own, else its failure state's.
  std::vector<std::uint32_t> failure(state_count, 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t cls = 0; cls < classes; ++cls)
    if (std::uint32_t child = next[cls]; child != 0) queue.push_back(child);
  for (std::uint32_t s : queue) {
    info[s].longest_pattern = info[s].own_pattern;
    info[s].longest_len = info[s].own_pattern == NO_PATTERN ? 0 : info[s].depth;
  }
  while (!queue.empty()) {
    const std::uint32_t u = queue.front();
    queue.pop_front();
    for (std::uint32_t cls = 0; cls < classes; ++cls) {
      std::uint32_t& entry = next[std::size_t{u} * classes + cls];
      const std::uint32_t via_failure = next[std::size_t{failure[u]} * classes + cls];
      if (entry == 0) {
        entry = via_failure;
        continue;
      }
      const std::uint32_t v = entry;
      failure[v] = via_failure;
      info[v].output_link = info[via_failure].own_pattern != NO_PATTERN ? via_failure : info[via_failure].output_link;
      if (info[v].own_pattern != NO_PATTERN) {
        info[v].longest_pattern = info[v].own_pattern;
        info[v].longest_len = info[v].depth;
      } else {
        info[v].longest_pattern = info[via_failure].longest_pattern;
        info[v].longest_len = info[via_failure].longest_len;
      }
      queue.push_back(v);
    }
  }

  // Renumber: states where a literal ends come first, so the search loop tells them apart from
  // the rest with one comparison against match_limit_. Ids in the table are premultiplied by the
  // stride. The start state never matches (no literal is empty).
  std::vector<std::uint32_t> new_index(state_count);
  std::uint32_t matching = 0;
  for (std::uint32_t s = 0; s < state_count; ++s)
    if (info[s].longest_len != 0) new_index[s] = matching++;
  std::uint32_t other = matching;
  for (std::uint32_t s = 0; s < state_count; ++s)
    if (info[s].longest_len == 0) new_index[s] = other++;

  transitions_.assign(std::size_t{state_count} * classes, 0);
  states_.resize(state_count);
  for (std::uint32_t s = 0; s < state_count; ++s) {
    const std::size_t row = std::size_t{new_index[s]} * classes;
    for (std::uint32_t cls = 0; cls < classes; ++cls)
      transitions_[row + cls] = new_index[next[std::size_t{s} * classes + cls]] * classes;
    states_[new_index[s]] = info[s];
    if (info[s].output_link != NO_PATTERN) states_[new_index[s]].output_link = new_index[info[s].output_link];
  }
  start_ = new_index[0] * classes;
  match_limit_ = matching * classes;
}

std::size_t LiteralSearcher::scan_to_first_end(std::string_view text, std::size_t from, std::uint32_t& state) const {
  state = start_;
  return advance(text, from, text.size(), state);
}

std::size_t LiteralSearcher::advance(std::string_view text, std::size_t from, std::size_t n, std::uint32_t& state) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint32_t* table = transitions_.data();
  const std::uint8_t* byte_class = byte_class_;
  const std::uint32_t limit = match_limit_;
  std::uint32_t s = state;
  std::size_t i = from;
  // Four bytes per round while no literal ends; the check after each byte keeps the exact stop.
  for (; i + 4 <= n; i += 4) {
    s = table[s + byte_class[bytes[i]]];
    if (s < limit) {
      state = s;
      return i;
    }
    s = table[s + byte_class[bytes[i + 1]]];
    if (s < limit) {
      state = s;
      return i + 1;
    }
    s = table[s + byte_class[bytes[i + 2]]];
    if (s < limit) {
      state = s;
      return i + 2;
    }
    s = table[s + byte_class[bytes[i + 3]]];
    if (s < limit) {
      state = s;
      return i + 3;
    }
  }
  for (; i < n; ++i) {
    s = table[s + byte_class[bytes[i]]];
    if (s < limit) {
      state = s;
      return i;
    }
  }
  state = s;
  return SIZE_MAX;
}

bool LiteralSearcher::is_match(std::string_view text) const {
  std::uint32_t state = 0;
  return scan_to_first_end(text, 0, state) != SIZE_MAX;
}

std::optional<LiteralMatch> LiteralSearcher::find(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  if (kind_ == MatchKind::Standard) return find_earliest_end(text, from);
  return find_leftmost(text, from);
}

// The first position where a literal ends, and the longest literal ending there.
std::optional<LiteralMatch> LiteralSearcher::find_earliest_end(std::string_view text, std::size_t from) const {
  std::uint32_t state = 0;
  const std::size_t last = scan_to_first_end(text, from, state);
  if (last == SIZE_MAX) return std::nullopt;
  const StateInfo& found = states_[state / class_count_];
  return LiteralMatch{found.longest_pattern, last + 1 - found.longest_len, last + 1};
}

// Two steps. First the leftmost start: the DFA runs until some literal ends; the match ending
// there with the earliest start is the longest one. A literal ending later can still start
// earlier, but only while the state's trie path (the longest suffix of the text read so far that
// is a prefix of some literal) reaches back before the best start found; once it does not, that
// start is final. Then, from that start, the trie path is walked again without failure links
// and every literal met along it is a candidate: the longest wins, or the one listed first.
// Each search reads the bytes from the reported match's start at most twice, and no further than
// the longest literal's length past it, so iterating over a text of n bytes takes
// O(n * longest literal) steps: linear in the text length for a fixed list.
std::optional<LiteralMatch> LiteralSearcher::find_leftmost(std::string_view text, std::size_t from) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t s = 0;
  const std::size_t last = scan_to_first_end(text, from, s);
  if (last == SIZE_MAX) return std::nullopt;

  std::size_t read = last + 1;  // bytes consumed so far
  std::size_t start = read - states_[s / class_count_].longest_len;
  while (read < n && read - states_[s / class_count_].depth < start) {
    s = transitions_[s + byte_class_[bytes[read]]];
    ++read;
    if (s < match_limit_) start = std::min<std::size_t>(start, read - states_[s / class_count_].longest_len);
  }

  std::uint32_t node = start_;
  std::uint32_t depth = 0;
  std::uint32_t best = NO_PATTERN;
  std::uint32_t best_len = 0;
  for (std::size_t i = start; i < n; ++i) {
    const std::uint32_t child = transitions_[node + byte_class_[bytes[i]]];
    const StateInfo& child_info = states_[child / class_count_];
    if (child_info.depth != depth + 1) break;  // the trie path ends: the DFA fell back to a suffix
    node = child;
    depth = child_info.depth;
    const std::uint32_t own = child_info.own_pattern;
    if (own == NO_PATTERN) continue;
    if (kind_ == MatchKind::LeftmostLongest || best == NO_PATTERN || own < best) {
      best = own;
      best_len = depth;
    }
  }
  return LiteralMatch{best, start, start + best_len};
}

std::vector<LiteralMatch> LiteralSearcher::find_all(std::string_view text) const {
  std::vector<LiteralMatch> matches;
  for_each_match(text, [&](const LiteralMatch& match) { matches.push_back(match); });
  return matches;
}

}  // namespace torvane::text
