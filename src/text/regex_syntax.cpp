/*
 * Parses a pattern in the library's dialect into the Node tree of regex_syntax.h, or throws
 * Failure with a message giving the byte offset. The pattern is first checked as UTF-8, then read
 * by a recursive-descent Parser: alternation, concatenation, then groups, classes, escapes and
 * repetitions. While parsing it tracks only the s and U flags; i and m are passed on in the group
 * openings. Group nesting and chains of repetitions are capped at NEST_LIMIT because the resulting
 * trees are walked recursively. Character sets are kept as sorted, merged lists of code point
 * ranges, and the set helpers here build the Perl classes and their complements.
 */
#include "text/regex_syntax.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "base/failure.h"
#include "text/utf8.h"
#include "base/once.h"

namespace torvane::text::regex_syntax {

// Sorts by start, then merges each range that overlaps or touches the last one kept. Example:
// {5,9},{1,3},{4,4} sorts to {1,3},{4,4},{5,9}; since 4 <= 3+1 the first two merge into {1,4}, and
// since 5 <= 4+1 that grows to {1,9}.
CharSet normalized(CharSet ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const CodePointRange& a, const CodePointRange& b) { return a.first < b.first; });
  CharSet out;
  for (const CodePointRange& r : ranges) {
    if (!out.empty() && r.first <= out.back().last + 1)
      out.back().last = std::max(out.back().last, r.last);
    else
      out.push_back(r);
  }
  return out;
}

CharSet set_of(std::span<const CodePointRange> table) { return CharSet(table.begin(), table.end()); }

// The inputs need not be normalized, because the concatenation is normalized afterwards.
CharSet set_union(const CharSet& a, const CharSet& b) {
  CharSet all = a;
  all.insert(all.end(), b.begin(), b.end());
  return normalized(std::move(all));
}

// Expects a normalized set and emits the gaps between its ranges. Example: {'a','z'} gives
// {0,'a'-1} and {'z'+1,MAX_CODE_POINT}. An empty set gives the whole range, and a set reaching
// MAX_CODE_POINT leaves no trailing range.
CharSet complement(const CharSet& set) {
  CharSet out;
  char32_t next = 0;
  for (const CodePointRange& r : set) {
    if (r.first > next) out.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  if (next <= MAX_CODE_POINT) out.push_back({next, MAX_CODE_POINT});
  return out;
}

// A two-pointer walk over two normalized sets that advances whichever range ends first. Example: a
// = {1,5},{8,10} and b = {4,9} give {4,5}, after which a advances; then {8,9}, after which b
// advances (9 < 10) and runs out.
CharSet intersection(const CharSet& a, const CharSet& b) {
  CharSet out;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].last, b[j].last);
    if (lo <= hi) out.push_back({lo, hi});
    (a[i].last < b[j].last ? i : j)++;
  }
  return out;
}

// The complement is normalized when b is, which is the input intersection() expects.
CharSet difference(const CharSet& a, const CharSet& b) { return intersection(a, complement(b)); }

const CharSet& word_set() {
  // The word class is built from word_ranges() on first use, and later calls return that same set.
  static constinit Once<CharSet> set{[] { return new CharSet(set_of(word_ranges())); }};
  return set.get();
}

NodePtr make(Kind kind) { return std::make_unique<Node>(kind); }

NodePtr make_class(CharSet items, bool negated) {
  NodePtr node = make(Kind::Class);
  node->items = std::move(items);
  node->negated = negated;
  return node;
}

NodePtr make_group(std::string opening, NodePtr child) {
  NodePtr node = make(Kind::Group);
  node->text = std::move(opening);
  node->children.push_back(std::move(child));
  return node;
}

NodePtr make_assertion(std::string text) {
  NodePtr node = make(Kind::Assertion);
  node->text = std::move(text);
  return node;
}

NodePtr make_sequence(NodePtr a, NodePtr b) {
  NodePtr node = make(Kind::Concat);
  node->children.push_back(std::move(a));
  node->children.push_back(std::move(b));
  return node;
}

NodePtr make_choice(NodePtr a, NodePtr b) {
  NodePtr node = make(Kind::Alternate);
  node->children.push_back(std::move(a));
  node->children.push_back(std::move(b));
  // Wrapping the alternation in a non-capturing group keeps it a single item when it is
  // concatenated with others.
  return make_group("(?:", std::move(node));
}

namespace {

// Bounds both the group depth and the length of a chain of repetitions such as a***, so that
// recursive walks of the tree stay shallow.
constexpr int NEST_LIMIT = 250;

// The flags the parser itself has to follow.
struct Flags {
  bool dot_all = false;     // s: what `.` matches, for splitting it at a word boundary
  bool swap_greed = false;  // U: applied to each repetition, never handed to RE2
};

// ASCII punctuation (and the space) stands for itself when escaped; `<` and `>` are left out
// because newer dialects give `\<` and `\>` a meaning of their own.
bool is_escapable_punctuation(char32_t c) {
  return c >= 0x20 && c < 0x7F && !is_ascii_alnum(c) && c != '<' && c != '>';
}

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  // OR-ing with 0x20 maps 'A'..'F' onto 'a'..'f'. Example: 'F' (0x46) becomes 'f' and yields 15;
  // only those twelve letters land in the 'a'..'f' range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return static_cast<int>((c | 0x20) - 'a' + 10);
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  NodePtr parse() {
    NodePtr root = parse_alternation(0);
    if (!at_end()) fail("unopened group");  // only a `)` stops the top level early
    return root;
  }

 private:
  [[noreturn]] void fail(std::string_view what) const {
    throw Failure(fmt::format("regex parse error: {} at byte {} of pattern {:?}", what, pos_, pattern_));
  }

  bool at_end() const { return pos_ >= pattern_.size(); }
  // Past the end this returns '\0', which compares unequal to every character the callers look
  // for; callers that must tell the end from a NUL byte also check at_end().
  char peek_byte(std::size_t ahead = 0) const { return pos_ + ahead < pattern_.size() ? pattern_[pos_ + ahead] : '\0'; }
  bool looking_at(std::string_view s) const { return pattern_.substr(pos_).starts_with(s); }

  char32_t next_char() {
    if (at_end()) fail("unexpected end of pattern");
    // decode_utf8 reads the character at pos_ and moves pos_ past it; the literal branch of
    // parse_concat depends on that advance to make progress.
    return decode_utf8(pattern_, pos_);
  }

  // Always returns an Alternate node, even when there is only one branch. depth grows by one per
  // group, not per alternative.
  NodePtr parse_alternation(int depth) {
    if (depth > NEST_LIMIT) fail("nesting too deep");
    NodePtr alternate = make(Kind::Alternate);
    alternate->children.push_back(parse_concat(depth));
    while (!at_end() && peek_byte() == '|') {
      ++pos_;
      alternate->children.push_back(parse_concat(depth));
    }
    return alternate;
  }

  // Stops before a `|` or `)` without consuming it, so the caller can decide what it means. An
  // empty branch yields a Concat with no children.
  NodePtr parse_concat(int depth) {
    NodePtr concat = make(Kind::Concat);
    auto& items = concat->children;
    while (!at_end()) {
      const char c = peek_byte();
      if (c == '|' || c == ')') break;
      switch (c) {
        case '(':
          items.push_back(parse_group(depth));
          break;
        case '[':
          items.push_back(parse_class());
          break;
        case '.': {
          ++pos_;
          NodePtr dot = make(Kind::Dot);
          // The s flag is read at the moment the dot is parsed, so a later (?s) leaves earlier
          // dots unchanged.
          dot->dot_all = flags_.dot_all;
          items.push_back(std::move(dot));
          break;
        }
        case '^':
        case '$':
          ++pos_;
          items.push_back(make_assertion(std::string(1, c)));
          break;
        case '\\':
          items.push_back(parse_escape());
          break;
        case '*':
        case '+':
        case '?':
        case '{':
          apply_repetition(items);
          break;
        default: {
          NodePtr literal = make(Kind::Literal);
          literal->literal = next_char();
          items.push_back(std::move(literal));
        }
      }
    }
    return concat;
  }

  void apply_repetition(std::vector<NodePtr>& items) {
    // A repetition needs a preceding item: a leading `*`, or one right after a bare flag group
    // such as (?i)*, is rejected.
    if (items.empty() || items.back()->kind == Kind::Flags) fail("repetition operator missing expression");
    int chain = 0;  // a** repeats a repetition; the trees are walked recursively, so keep it shallow
    for (const Node* n = items.back().get(); n->kind == Kind::Repeat; n = n->children[0].get())
      if (++chain > NEST_LIMIT) fail("nesting too deep");
    NodePtr repeat = make(Kind::Repeat);
    const char op = peek_byte();
    ++pos_;
    if (op == '*') {
      repeat->min = 0, repeat->max = UNBOUNDED;
    } else if (op == '+') {
      repeat->min = 1, repeat->max = UNBOUNDED;
    } else if (op == '?') {
      repeat->min = 0, repeat->max = 1;
    } else {
      // Counted forms are {n}, {n,} and {n,m}, with spaces allowed around the numbers. Example:
      // "{2,}" gives min 2 and max UNBOUNDED; "{ 3 , 5 }" gives 3 and 5.
      repeat->min = parse_count();
      repeat->max = repeat->min;
      skip_spaces();
      if (peek_byte() == ',') {
        ++pos_;
        skip_spaces();
        repeat->max = peek_byte() == '}' ? UNBOUNDED : parse_count();
      }
      skip_spaces();
      if (peek_byte() != '}') fail("unclosed counted repetition");
      ++pos_;
      if (repeat->max < repeat->min) fail("invalid repetition count range");
    }
    // Laziness starts from the U flag, and a trailing `?` flips it, so under (?U) `a*?` is greedy.
    repeat->lazy = flags_.swap_greed;
    if (!at_end() && peek_byte() == '?') {
      ++pos_;
      repeat->lazy = !repeat->lazy;
    }
    // The repetition takes ownership of the last item and replaces it in place, so in "ab*" only b
    // is repeated.
    repeat->children.push_back(std::move(items.back()));
    items.back() = std::move(repeat);
  }

  void skip_spaces() {
    while (peek_byte() == ' ') ++pos_;
  }

  std::uint32_t parse_count() {
    skip_spaces();
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    while (peek_byte() >= '0' && peek_byte() <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(peek_byte() - '0');
      // Checking after every digit keeps the value at most 100000*10+9, so the uint64 never
      // overflows.
      if (value > 100000) fail("repetition count too large");
      ++pos_;
    }
    // At least one digit is required, so "{,5}" fails.
    if (pos_ == start) fail("repetition quantifier expects a valid decimal");
    return static_cast<std::uint32_t>(value);
  }

  NodePtr parse_group(int depth) {
    const std::size_t open = pos_;
    ++pos_;  // (
    std::string opening = "(";
    // The flags are saved so that those set inside the group, including by a bare (?s) within it,
    // end at its `)`.
    const Flags outer = flags_;
    if (peek_byte() == '?') {
      ++pos_;
      if (looking_at("P<")) {
        pos_ += 2;
        const std::size_t name_start = pos_;
        while (!at_end() && peek_byte() != '>') ++pos_;
        const std::string_view name = pattern_.substr(name_start, pos_ - name_start);
        if (at_end() || name.empty()) fail("invalid capture group name");
        if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') ||
            !std::all_of(name.begin(), name.end(),
                         [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }))
          fail("unsupported capture group name");
        // Names must be unique across the whole pattern, since names_ lives for the entire parse.
        if (!names_.insert(std::string(name)).second) fail("duplicate capture group name");
        ++pos_;  // >
        opening = fmt::format("(?P<{}>", name);
      } else {
        const std::string flag_text = parse_flags();
        // The Flags node is returned without restoring flags_, so the new flags stay in force
        // until the enclosing parse_group restores its saved copy.
        if (peek_byte() == ')') {  // flags for the rest of the enclosing group
          ++pos_;
          NodePtr node = make(Kind::Flags);
          node->text = flag_text;
          return node;
        }
        // parse_flags stops only at `:` or `)`, and `)` was handled just above, so this is the
        // `:`.
        ++pos_;  // :
        opening = flag_text.empty() ? "(?:" : fmt::format("(?{}:", flag_text);
      }
    }
    NodePtr child = parse_alternation(depth + 1);
    if (at_end() || peek_byte() != ')') {
      // Rewinding makes the error point at the group's opening parenthesis.
      pos_ = open;
      fail("unclosed group");
    }
    ++pos_;
    flags_ = outer;
    return make_group(std::move(opening), std::move(child));
  }

  // After "(?": the flags up to (not including) the `:` or `)`, applied to flags_. Returns the
  // flags RE2 is to see: i, m and s as written; U is applied here, to each repetition.
  std::string parse_flags() {
    // Example: "(?i-s:" leaves on="i" and off="s", sets dot_all to false, and returns "i-s".
    // "(?U:" sets swap_greed and returns "", so the opening becomes "(?:".
    std::string on, off;
    bool negate = false, any = false, any_negated = false;
    std::set<char> seen;
    while (true) {
      if (at_end()) fail("unclosed group");
      const char c = peek_byte();
      if (c == ':' || c == ')') break;
      ++pos_;
      if (c == '-') {
        if (negate) fail("repeated flag negation");
        negate = true;
        continue;
      }
      if (!seen.insert(c).second) fail("duplicate flag");
      any = true;
      any_negated |= negate;
      switch (c) {
        case 'i':
        case 'm':
          break;
        case 's':
          flags_.dot_all = !negate;
          break;
        case 'U':
          flags_.swap_greed = !negate;
          continue;
        case 'u':
          if (negate) fail("unsupported flag: non-Unicode mode");
          continue;  // Unicode mode is always on
        case 'x':
          fail("unsupported flag: verbose mode");
        default:
          fail("unrecognized flag");
      }
      (negate ? off : on).push_back(c);
    }
    // "(?i-)" fails here, because the dash negates nothing.
    if (negate && !any_negated) fail("dangling flag negation operator");
    // "(?)" fails, while "(?:" passes, because the stop character is then `:`.
    if (!any && peek_byte() == ')') fail("empty flag group");
    return off.empty() ? on : on + "-" + off;
  }

  // One escaped character, or the class of a Perl class escape.
  struct Escape {
    std::optional<char32_t> literal;
    std::optional<CharSet> set;  // the characters the escape stands for (complements included)
  };

  static CharSet perl_class(char32_t letter) {
    // Folding the letter lets \D, \S and \W share their lower-case sets; the default case serves w
    // and W.
    switch (letter | 0x20) {
      case 'd':
        return set_of(decimal_digit_ranges());
      case 's':
        return set_of(white_space_ranges());
      default:
        return word_set();
    }
  }

  NodePtr parse_escape() {
    const std::size_t start = pos_;
    ++pos_;  // backslash
    if (at_end()) fail("incomplete escape sequence");
    const char c = peek_byte();
    switch (c) {
      case 'b':
        ++pos_;
        return make(Kind::WordBoundary);
      case 'B':
        ++pos_;
        return make(Kind::NotWordBoundary);
      case 'A':
        ++pos_;
        return make_assertion("\\A");
      case 'z':
        ++pos_;
        return make_assertion("\\z");
      default:
        break;
    }
    // The escapes allowed only outside a class are handled above; every other escape rewinds and
    // goes through the reader shared with class parsing.
    pos_ = start;
    const Escape escape = parse_escaped_char(false);
    if (escape.literal) {
      NodePtr node = make(Kind::Literal);
      node->literal = *escape.literal;
      return node;
    }
    // A Perl class escape becomes a non-negated Class, because \D, \S and \W arrive already
    // complemented.
    return make_class(*escape.set, false);
  }

  Escape parse_escaped_char(bool in_class) {
    ++pos_;  // backslash
    if (at_end()) fail("incomplete escape sequence");
    const char32_t c = next_char();
    switch (c) {
      case 'd':
      case 's':
      case 'w':
        return {std::nullopt, perl_class(c)};
      case 'D':
      case 'S':
      case 'W':
        return {std::nullopt, complement(perl_class(c))};
      case 'a':
        return {U'\a', std::nullopt};
      case 'f':
        return {U'\f', std::nullopt};
      case 't':
        return {U'\t', std::nullopt};
      case 'n':
        return {U'\n', std::nullopt};
      case 'r':
        return {U'\r', std::nullopt};
      case 'v':
        return {U'\v', std::nullopt};
      case 'x':
        return {parse_hex(2), std::nullopt};
      case 'u':
        return {parse_hex(4), std::nullopt};
      case 'U':
        return {parse_hex(8), std::nullopt};
      case 'p':
      case 'P':
        fail("unsupported escape: Unicode property classes");
      default:
        break;
    }
    // Any escaped digit is rejected, \0 included.
    if (c >= '0' && c <= '9') fail("backreferences are not supported");
    if (is_escapable_punctuation(c)) return {c, std::nullopt};
    // Every other letter and every non-ASCII character is rejected, so an unknown escape never
    // silently becomes a literal.
    fail(in_class ? "invalid escape sequence found in character class" : "unrecognized escape sequence");
  }

  // After \x, \u or \U: `digits` hexadecimal digits, or any number of them in braces.
  char32_t parse_hex(int digits) {
    std::uint64_t value = 0;
    int count = 0;
    const bool braced = peek_byte() == '{';
    if (braced) ++pos_;
    // Without braces, exactly `digits` digits are read; with braces, digits are read up to `}`.
    // Examples: \x41 gives 0x41 and \x{1F600} gives 0x1F600. Both forms are capped at 8 digits.
    while (braced ? (!at_end() && peek_byte() != '}') : count < digits) {
      if (at_end()) fail("incomplete escape sequence");
      const int v = hex_value(static_cast<unsigned char>(peek_byte()));
      if (v < 0) fail("invalid hexadecimal digit");
      value = value * 16 + static_cast<std::uint64_t>(v);
      if (++count > 8) fail("hexadecimal literal too long");
      ++pos_;
    }
    if (braced) {
      if (at_end()) fail("unclosed hexadecimal literal");
      if (count == 0) fail("empty hexadecimal literal");
      ++pos_;  // }
    }
    // Values above MAX_CODE_POINT and surrogates are rejected, so every literal is a scalar value
    // that can be encoded as UTF-8.
    if (value > MAX_CODE_POINT || (value >= 0xD800 && value <= 0xDFFF))
      fail("hexadecimal literal is not a Unicode scalar value");
    return static_cast<char32_t>(value);
  }

  NodePtr parse_class() {
    const std::size_t open = pos_;
    ++pos_;  // [
    bool negated = false;
    if (peek_byte() == '^') {
      ++pos_;
      negated = true;
    }
    CharSet items;
    // A `]` in the first position, after an optional `^`, is a literal: "[]a]" holds `]` and `a`.
    bool first = true;
    while (true) {
      if (at_end()) {
        pos_ = open;
        fail("unclosed character class");
      }
      const char c = peek_byte();
      if (c == ']' && !first) break;
      if (c == '[') fail("unsupported syntax: nested character classes");
      // Doubled &, ~ or - is rejected except in the first position.
      if ((c == '&' || c == '~' || c == '-') && peek_byte(1) == c && !first)
        fail("unsupported syntax: character class set operations");
      first = false;
      const Escape item = parse_class_item();
      if (item.set) {
        // A class escape cannot start a range: "[\d-z]" fails, while in "[\d-]" the dash is
        // literal.
        if (peek_byte() == '-' && peek_byte(1) != ']') fail("invalid range boundary, must be a literal");
        items.insert(items.end(), item.set->begin(), item.set->end());
        continue;
      }
      // A dash just before `]` stays literal, as in "[a-]". When the dash is the pattern's last
      // byte, it is taken as a literal, and the next pass then fails as an unclosed class.
      if (peek_byte() == '-' && peek_byte(1) != ']' && pos_ + 1 < pattern_.size()) {
        ++pos_;  // -
        const Escape last = parse_class_item();
        if (!last.literal) fail("invalid range boundary, must be a literal");
        // "[z-a]" fails.
        if (*last.literal < *item.literal) fail("invalid character class range, the start must be <= the end");
        items.push_back({*item.literal, *last.literal});
      } else {
        items.push_back({*item.literal, *item.literal});
      }
    }
    ++pos_;  // ]
    // The negation is kept as a flag on the node rather than applied to the ranges.
    return make_class(normalized(std::move(items)), negated);
  }

  Escape parse_class_item() {
    if (peek_byte() == '\\') return parse_escaped_char(true);
    return {next_char(), std::nullopt};
  }

  // Only a view of the pattern is held, so the Parser must not outlive the pattern text; parse()
  // uses it only within the call.
  std::string_view pattern_;
  std::size_t pos_ = 0;
  Flags flags_;
  std::set<std::string> names_;
};

}  // namespace

NodePtr parse(std::string_view pattern) {
  // Validating first means decode_utf8 sees only well-formed input.
  if (const auto error = validate_utf8(pattern))
    throw Failure(fmt::format("regex parse error: pattern is not UTF-8: {}", error->describe()));
  return Parser(pattern).parse();
}

}  // namespace torvane::text::regex_syntax
