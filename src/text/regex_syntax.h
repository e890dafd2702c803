// The syntax tree of a pattern in the library's regular-expression dialect, and its parser.
// Internal to the matching layer: regex_translate turns the tree into RE2 syntax.
#pragma once

#include "text/ascii.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"

namespace torvane::text::regex_syntax {

inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
inline constexpr std::uint32_t UNBOUNDED = std::numeric_limits<std::uint32_t>::max();

// A set of code points: sorted, disjoint, non-adjacent ranges.
using CharSet = std::vector<CodePointRange>;

CharSet normalized(CharSet ranges);
CharSet set_of(std::span<const CodePointRange> table);
CharSet set_union(const CharSet& a, const CharSet& b);
CharSet complement(const CharSet& set);
CharSet intersection(const CharSet& a, const CharSet& b);
CharSet difference(const CharSet& a, const CharSet& b);
const CharSet& word_set();  // \w

enum class Kind {
  Empty,
  Literal,          // one character
  Class,            // a class: the union of its items, negated as written
  Dot,              // any character but \n, or any character under (?s)
  Assertion,        // ^ $ \A \z
  WordBoundary,     // \b
  NotWordBoundary,  // \B
  Flags,            // (?flags) on its own: i, m and s as RE2 is to see them
  Group,            // (...) (?:...) (?flags:...) (?P<name>...): one child
  Repeat,           // one child
  Concat,           // any number of children
  Alternate,        // one child per branch
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  Kind kind = Kind::Empty;
  char32_t literal = 0;
  CharSet items;
  bool negated = false;
  bool dot_all = false;  // Dot: (?s) in force
  std::string text;      // Assertion and Flags: as written for RE2; Group: its opening
  std::uint32_t min = 0, max = 0;
  bool lazy = false;  // Repeat: (?U) already applied
  std::vector<NodePtr> children;

  explicit Node(Kind k) : kind(k) {}
};

NodePtr make(Kind kind);
NodePtr make_class(CharSet items, bool negated);
NodePtr make_group(std::string opening, NodePtr child);
NodePtr make_assertion(std::string text);
NodePtr make_sequence(NodePtr a, NodePtr b);
NodePtr make_choice(NodePtr a, NodePtr b);  // (?:a|b)

// The tree of a pattern: an Alternate whose branches are Concats. \d \s \w and their complements
// are already classes of the Unicode tables. Throws torvane::Failure on a bad pattern (one that is
// not UTF-8 included) or on syntax the matching layer does not support.
NodePtr parse(std::string_view pattern);

}  // namespace torvane::text::regex_syntax
