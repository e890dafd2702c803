#include "core/evaluation/rules/reflected_xss/match_functions/js_context.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::reflected_xss {

namespace {

constexpr float MATCH = 90.0f;
constexpr float NO_MATCH = 0.0f;

// The JavaScript keywords that may stand before the occurrence, compared exactly.
constexpr std::array<std::string_view, 14> JS_KEYWORDS = {"await", "case",   "default", "delete",     "do",
                                                          "else",  "import", "in",      "instanceof", "return",
                                                          "throw", "typeof", "void",    "yield"};
// A word of this many letters is no keyword.
constexpr std::size_t WORD_LIMIT = 11;

constexpr char32_t BYTE_ORDER_MARK = 0xFEFF;

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
bool is_letter(char32_t c) { return text::is_ascii_letter(c) || text::is_alphabetic(c); }
bool is_alphanumeric(char32_t c) { return is_letter(c) || text::is_numeric(c); }

// ---------------------------------------------------------------- before the occurrence

// 1. The occurrence does not continue a longer identifier or number, and is no member after a dot
// that follows whitespace.
bool neighbour_before_allows(std::string_view t, std::size_t start) {
  std::size_t i = start;
  const char32_t p = previous_char(t, i);
  if (is_alphanumeric(p)) return false;
  return !(p == '.' && i > 0 && is_space(previous_char(t, i)));
}

// 2. The word before the occurrence on its line, if there is one, is a JavaScript keyword. The walk
// goes back over whitespace and then over letters, so it never passes the previous keyword
// occurrence by more than a word.
bool word_before_allows(std::string_view t, std::size_t start) {
  std::size_t word_start = start, word_end = start, letters = 0;
  for (std::size_t i = start; i > 0;) {
    std::size_t before = i;
    const char32_t c = previous_char(t, before);
    if (is_line_terminator(c)) break;  // the line starts here
    if (is_space(c)) {
      if (letters > 0) break;  // the word is complete
    } else if (text::is_ascii_digit(c)) {
      return false;
    } else if (is_letter(c)) {
      if (letters == 0) word_end = i;
      word_start = before;
      if (++letters == WORD_LIMIT) return false;
    } else {
      break;  // punctuation and other symbols
    }
    i = before;
  }
  if (letters == 0) return true;
  return std::ranges::find(JS_KEYWORDS, t.substr(word_start, word_end - word_start)) != JS_KEYWORDS.end();
}

// ---------------------------------------------------------------- after the occurrence

// 4. The gap after the occurrence: whitespace, U+FEFF, block comments and `?.`, then `(` or a
// backtick, whose position this gives (NOWHERE when the gap fails). Occurrences inside one block
// comment all reach its end, so the rest of the gap from there is worked out once per text.
std::size_t call_opening(MatchText& text, std::size_t from) {
  const std::string_view t = text.view();
  std::vector<std::size_t> after_comments;
  std::size_t opening = NOWHERE;
  for (std::size_t i = from; i < t.size();) {
    if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      const std::size_t close = text.next_comment_close(i + 2);
      if (close == NOWHERE) break;
      i = close + 2;
      if (const auto known = text.gap_end_after_comment.find(i); known != text.gap_end_after_comment.end()) {
        opening = known->second;
        break;
      }
      after_comments.push_back(i);
      continue;
    }
    if (t[i] == '?') {
      if (i + 1 == t.size() || t[i + 1] != '.') break;
      i += 2;
      continue;
    }
    std::size_t next = i;
    const char32_t c = next_char(t, next);
    if (is_space(c) || c == BYTE_ORDER_MARK) {
      i = next;
      continue;
    }
    if (c == '(' || c == '`') opening = i;
    break;
  }
  for (const std::size_t i : after_comments) text.gap_end_after_comment.emplace(i, opening);
  return opening;
}

// Flags of MatchText::argument_facts, per start position of an argument.
constexpr std::uint8_t KNOWN = 1;
constexpr std::uint8_t CLOSED = 2;         // a closing character follows
constexpr std::uint8_t QUOTE_REMAINS = 4;  // a quote is left once the joints are removed
// The prose pattern matches what is left when its automaton starts in state s (PROSE_FROM << s).
constexpr std::uint8_t PROSE_FROM = 8;

// The prose pattern's automaton: letters, then whitespace, then a letter.
enum ProseState : std::uint8_t { NOTHING, LETTERS, LETTERS_THEN_SPACE, PROSE };

ProseState prose_step(ProseState state, char32_t c) {
  if (text::is_ascii_letter(c)) return state == LETTERS_THEN_SPACE ? PROSE : LETTERS;
  if (is_space(c)) return state == NOTHING ? NOTHING : LETTERS_THEN_SPACE;
  return NOTHING;
}

bool is_joint_quote(char c) { return c == '\'' || c == '"'; }
bool is_quote(char32_t c) { return c == '\'' || c == '"' || c == '`'; }

// Steps 6 to 8 for every argument that ends at the closing character at c: the arguments t[i, c)
// for i from `from` (just after the previous closing character) to c. Each is a suffix of the next
// longer one, and what a suffix leaves after joint removal depends only on where the removal's
// matches start and end, so one pass from right to left answers all of them.
//
// The joint pattern, matched leftmost-first at a quote, reads: the quote, whitespace, then either
// `+` or a comment, whitespace, `+`, whitespace, then either a quote or a comment, whitespace and a
// quote. A comment there ends at the first `*/` after which the rest of the joint matches, unless a
// line feed comes first (the lazy `.*?` of the pattern), so the pass carries, for the current
// position as content of such a comment, where the joint would end; and it remembers the three
// nearest characters to the right that are not whitespace, which is as far as a joint looks beyond
// whitespace from any one place.
class ArgumentRegion {
 public:
  ArgumentRegion(std::string_view t, std::size_t from, std::size_t c) : t_(t.substr(from, c - from)), from_(from) {}

  void analyse(std::vector<std::uint8_t>& facts) {
    const std::size_t m = t_.size();
    facts[from_ + m] = KNOWN | CLOSED;  // the empty argument
    ahead_.fill(Ahead{m, NONE, NONE});
    // The comment rule at the next character start and at the one after it.
    Lazy at_next, at_next_but_one;
    for (std::size_t r = m; r-- > 0;) {
      if (text::is_continuation_byte(static_cast<unsigned char>(t_[r]))) continue;
      std::size_t next = r;
      const char32_t c = next_char(t_, next);

      // As content of a comment of a joint's first or second half.
      Lazy here;
      const bool comment_end = t_[r] == '*' && r + 1 < m && t_[r + 1] == '/';  // ahead_[0] is that '/'
      const std::size_t quote_after_end = comment_end ? quote_at(1) : NONE;
      const std::size_t plus_after_end = comment_end ? plus_then_second_half(1) : NONE;
      const bool line_feed = t_[r] == '\n';
      here.then_quote = quote_after_end != NONE ? quote_after_end : line_feed ? NONE : at_next.then_quote;
      here.then_plus = plus_after_end != NONE ? plus_after_end : line_feed ? NONE : at_next.then_plus;

      // The removal: a joint that starts here is skipped, any other character is kept.
      const std::size_t joint_end = is_joint_quote(t_[r]) ? after_first_quote() : NONE;
      std::uint8_t& f = facts[from_ + r];
      if (joint_end != NONE) {
        f = facts[from_ + joint_end];
      } else {
        const std::uint8_t rest = facts[from_ + next];
        f = KNOWN | CLOSED;
        if (is_quote(c) || (rest & QUOTE_REMAINS)) f |= QUOTE_REMAINS;
        for (std::uint8_t state = NOTHING; state < PROSE; ++state) {
          const ProseState after = prose_step(static_cast<ProseState>(state), c);
          if (after == PROSE || (rest & (PROSE_FROM << after))) f |= static_cast<std::uint8_t>(PROSE_FROM << state);
        }
      }

      if (!is_space(c)) {
        ahead_[2] = ahead_[1];
        ahead_[1] = ahead_[0];
        ahead_[0] =
            comment_opens(r) ? Ahead{r, at_next_but_one.then_quote, at_next_but_one.then_plus} : Ahead{r, NONE, NONE};
      }
      at_next_but_one = at_next;
      at_next = here;
    }
  }

 private:
  static constexpr std::size_t NONE = NOWHERE;

  // Where a joint ends when the current position is content of a comment of its second half
  // (`.*?\*/\s*['"]`) or of its first half (`.*?\*/\s*\+` and the second half).
  struct Lazy {
    std::size_t then_quote = NONE, then_plus = NONE;
  };
  // A character that is not whitespace, with the comment rule right after it when it opens a comment.
  struct Ahead {
    std::size_t pos;
    std::size_t then_quote, then_plus;
  };

  bool comment_opens(std::size_t w) const { return w + 1 < t_.size() && t_[w] == '/' && t_[w + 1] == '*'; }
  bool is(std::size_t k, char c) const { return ahead_[k].pos < t_.size() && t_[ahead_[k].pos] == c; }
  std::size_t after(std::size_t k) const { return ahead_[k].pos + 1; }

  // `\s*['"]`, whose first character that is not whitespace is ahead_[k].
  std::size_t quote_at(std::size_t k) const { return is(k, '\'') || is(k, '"') ? after(k) : NONE; }
  // `\s*(?:/\*.*?\*/)?\s*['"]`
  std::size_t second_half(std::size_t k) const {
    if (const std::size_t end = quote_at(k); end != NONE) return end;
    return comment_opens(ahead_[k].pos) ? ahead_[k].then_quote : NONE;
  }
  // `\s*\+` and the second half
  std::size_t plus_then_second_half(std::size_t k) const { return is(k, '+') ? second_half(k + 1) : NONE; }
  // Everything after a joint's first quote, the current position: `\s*(?:/\*.*?\*/)?\s*\+` and the
  // second half.
  std::size_t after_first_quote() const {
    if (is(0, '+')) return second_half(1);
    return comment_opens(ahead_[0].pos) ? ahead_[0].then_plus : NONE;
  }

  std::string_view t_;  // the region, up to the closing character
  std::size_t from_;
  std::array<Ahead, 3> ahead_{};  // nearest first; a missing one is at the region's end
};

// The facts of the argument that starts at s and ends at the first `closing` at or after s.
std::uint8_t argument_facts(MatchText& text, std::size_t s, char closing) {
  std::vector<std::uint8_t>& facts = text.argument_facts(closing);
  if (!(facts[s] & KNOWN)) {
    const std::string_view t = text.view();
    std::size_t from = s, c = s;
    while (from > 0 && t[from - 1] != closing) --from;
    while (c < t.size() && t[c] != closing) ++c;
    if (c == t.size()) {
      std::fill(facts.begin() + static_cast<std::ptrdiff_t>(from), facts.end(), KNOWN);
    } else {
      ArgumentRegion(t, from, c).analyse(facts);
    }
  }
  return facts[s];
}

}  // namespace

float js_context_check(std::string_view, MatchText& text, std::size_t start, std::size_t end) {
  const std::string_view t = text.view();
  // 1, 2.
  if (start > 0 && (!neighbour_before_allows(t, start) || !word_before_allows(t, start))) return NO_MATCH;
  // 3.
  if (end == t.size()) return NO_MATCH;
  // 4.
  const std::size_t opening = call_opening(text, end);
  if (opening == NOWHERE) return NO_MATCH;
  // 5 to 8.
  const std::uint8_t argument = argument_facts(text, opening + 1, t[opening] == '(' ? ')' : '`');
  if (!(argument & CLOSED)) return NO_MATCH;
  if (argument & QUOTE_REMAINS) return MATCH;
  return (argument & PROSE_FROM) ? NO_MATCH : MATCH;
}

std::vector<std::string_view> js_context_patterns() { return {PROSE_PATTERN, CONCATENATION_JOINT_PATTERN}; }

}  // namespace torvane::reflected_xss
