#include "text/regex_translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "base/failure.h"
#include "text/regex_syntax.h"
#include "text/unicode.h"

namespace torvane::text {
namespace {

using namespace regex_syntax;

// ------------------------------------------------------------------ word boundaries
//
// RE2's \b knows only ASCII word characters, so each \b is rewritten into a test of the character
// next to it. That consumes the character, which is exact for a yes/no test only where nothing of
// the match lies on that side: at the start or the end of the pattern or of a top-level
// alternative. Elsewhere the translation fails.

[[noreturn]] void untranslatable(std::string_view pattern, std::string_view why) {
  throw Failure(fmt::format("regex translation error: \\b {} in pattern {:?}", why, pattern));
}

// What can stand at one edge (first or last character) of what a node matches.
struct Edge {
  bool word = false;      // a word character
  bool non_word = false;  // a character that is not a word character
  bool nullable = false;  // the node can match the empty text, so its neighbour decides
  bool opaque = false;    // an assertion: the edge cannot be judged
};

// Whether a class, as matched, holds word and non-word characters. The word class is closed
// under simple case folding (the table generator checks it), so case-insensitive matching never
// changes the answers.
Edge class_edge(const Node& node) {
  const CharSet& w = word_set();
  if (node.kind == Kind::Dot) return {true, true, false, false};
  if (node.kind == Kind::Literal) {
    const bool word = is_word_char(node.literal);
    return {word, !word, false, false};
  }
  if (!node.negated) return {!intersection(node.items, w).empty(), !difference(node.items, w).empty(), false, false};
  return {!difference(w, node.items).empty(), !difference(complement(w), node.items).empty(), false, false};
}

Edge edge(const Node& node, bool first) {
  switch (node.kind) {
    case Kind::Literal:
    case Kind::Class:
    case Kind::Dot:
      return class_edge(node);
    case Kind::Empty:
    case Kind::Flags:
      return {false, false, true, false};
    case Kind::Assertion:
    case Kind::WordBoundary:
    case Kind::NotWordBoundary:
      return {false, false, true, true};
    case Kind::Group:
      return edge(*node.children[0], first);
    case Kind::Repeat: {
      Edge e = edge(*node.children[0], first);
      if (node.min == 0) e.nullable = true;
      return e;
    }
    case Kind::Alternate: {
      Edge all;
      for (const NodePtr& branch : node.children) {
        const Edge e = edge(*branch, first);
        all.word |= e.word, all.non_word |= e.non_word, all.nullable |= e.nullable, all.opaque |= e.opaque;
      }
      return all;
    }
    case Kind::Concat: {
      Edge all{false, false, true, false};
      const auto& items = node.children;
      for (std::size_t k = 0; k < items.size(); ++k) {
        const Edge e = edge(*items[first ? k : items.size() - 1 - k], first);
        all.word |= e.word, all.non_word |= e.non_word, all.opaque |= e.opaque;
        if (e.opaque || !e.nullable) {
          all.nullable = false;
          return all;
        }
      }
      return all;
    }
  }
  return {};
}

// (?:\A|[^\w]) before a word character; (?:[^\w]|\z) after one.
NodePtr non_word_or_text_edge(bool before) {
  NodePtr anchor = make_assertion(before ? "\\A" : "\\z");
  NodePtr non_word = make_class(word_set(), true);
  return before ? make_choice(std::move(anchor), std::move(non_word))
                : make_choice(std::move(non_word), std::move(anchor));
}

NodePtr word_char() { return make_class(word_set(), false); }

// The word and the non-word part of a one-character node, each keeping the node's meaning under
// case folding: a negated class stays negated.
NodePtr word_part(const Node& node) {
  const CharSet& w = word_set();
  if (node.kind == Kind::Dot) return word_char();
  if (node.kind == Kind::Class && node.negated) return make_class(set_union(node.items, complement(w)), true);
  return make_class(intersection(node.items, w), false);
}

NodePtr non_word_part(const Node& node) {
  const CharSet& w = word_set();
  if (node.kind == Kind::Dot) {
    CharSet excluded = w;
    if (!node.dot_all) excluded = set_union(excluded, CharSet{{U'\n', U'\n'}});
    return make_class(std::move(excluded), true);
  }
  if (node.kind == Kind::Class && node.negated) return make_class(set_union(node.items, w), true);
  return make_class(difference(node.items, w), false);
}

class BoundaryRewriter {
 public:
  explicit BoundaryRewriter(std::string_view pattern) : pattern_(pattern) {}

  // Rewrites every \b of the subtree; at_start / at_end say that nothing of the match can come
  // before / after the subtree.
  void rewrite(NodePtr& node, bool at_start, bool at_end) {
    switch (node->kind) {
      case Kind::WordBoundary:
        untranslatable(pattern_, "with nothing to judge it by");
      case Kind::NotWordBoundary:
        untranslatable(pattern_, "negated (\\B) is not supported");
      case Kind::Group:
        rewrite(node->children[0], at_start, at_end);
        return;
      case Kind::Alternate:
        for (NodePtr& branch : node->children) rewrite(branch, at_start, at_end);
        return;
      case Kind::Repeat:
        rewrite(node->children[0], false, false);
        return;
      case Kind::Concat:
        rewrite_concat(*node, at_start, at_end);
        return;
      default:
        return;
    }
  }

 private:
  void rewrite_concat(Node& concat, bool at_start, bool at_end) {
    auto& items = concat.children;
    auto only_flags = [&](std::size_t from, std::size_t to) {
      return std::all_of(items.begin() + static_cast<std::ptrdiff_t>(from),
                         items.begin() + static_cast<std::ptrdiff_t>(to),
                         [](const NodePtr& item) { return item->kind == Kind::Flags || item->kind == Kind::Empty; });
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool item_at_start = at_start && only_flags(0, i);
      const bool item_at_end = at_end && only_flags(i + 1, items.size());
      if (items[i]->kind != Kind::WordBoundary) {
        rewrite(items[i], item_at_start, item_at_end);
        continue;
      }
      if (item_at_start && !item_at_end) {
        std::size_t next = i + 1;
        while (items[next]->kind == Kind::Flags || items[next]->kind == Kind::Empty) ++next;
        items[next] = push(std::move(items[next]), true);
      } else if (item_at_end && !item_at_start) {
        std::size_t previous = i;
        do --previous;
        while (items[previous]->kind == Kind::Flags || items[previous]->kind == Kind::Empty);
        items[previous] = push(std::move(items[previous]), false);
      } else {
        untranslatable(pattern_, item_at_start ? "with nothing to judge it by"
                                               : "is neither at the start nor at the end of the pattern or of a "
                                                 "top-level alternative");
      }
      items[i] = make(Kind::Empty);
    }
  }

  // The node with a \b before it (before = true) or after it, as a node that consumes the
  // neighbouring character instead.
  NodePtr push(NodePtr node, bool before) {
    const Edge e = edge(*node, before);
    if (e.opaque) untranslatable(pattern_, "next to an assertion");
    if (e.nullable) untranslatable(pattern_, "next to an item that can match the empty text");
    if (!e.non_word) return attach(std::move(node), non_word_or_text_edge(before), before);
    if (!e.word) return attach(std::move(node), word_char(), before);
    switch (node->kind) {
      case Kind::Class:
      case Kind::Dot:
        // Split into its word and its non-word characters: touch[^;]\b becomes
        // touch(?:<word characters>(?:[^\w]|\z)|<non-word characters but ;>\w).
        return make_choice(attach(word_part(*node), non_word_or_text_edge(before), before),
                           attach(non_word_part(*node), word_char(), before));
      case Kind::Group:
        node->children[0] = push(std::move(node->children[0]), before);
        return node;
      case Kind::Alternate:
        node->children = push_branches(std::move(node->children), before);
        return node;
      case Kind::Concat: {
        auto& items = node->children;
        std::size_t k = before ? 0 : items.size() - 1;
        while (items[k]->kind == Kind::Flags || items[k]->kind == Kind::Empty) before ? ++k : --k;
        items[k] = push(std::move(items[k]), before);
        return node;
      }
      default:
        untranslatable(pattern_, "next to a repetition of both word and non-word characters");
    }
  }

  // The branches of an alternative with the \b pushed into each, in place and in order. A run of
  // neighbouring branches whose edge is all word or all non-word characters shares one test of the
  // neighbouring character: (?:mv|cp|touch[^;])\b becomes (?:(?:mv|cp)(?:[^\w]|\z)|touch...), so
  // the large Unicode class is written, parsed and compiled once per run instead of once per branch.
  // A branch with an inline flag stays on its own: its flag applies to the branches after it, which
  // a group around the run would end.
  std::vector<NodePtr> push_branches(std::vector<NodePtr> branches, bool before) {
    std::vector<NodePtr> pushed;
    std::size_t k = 0;
    while (k < branches.size()) {
      std::size_t end = k + 1;
      if (const auto side = pure_edge(*branches[k], before))
        while (end < branches.size() && pure_edge(*branches[end], before) == side) ++end;
      if (end - k == 1) {
        pushed.push_back(push(std::move(branches[k]), before));
      } else {
        NodePtr run = make(Kind::Alternate);
        for (std::size_t j = k; j < end; ++j) run->children.push_back(std::move(branches[j]));
        pushed.push_back(push(make_group("(?:", std::move(run)), before));
      }
      k = end;
    }
    return pushed;
  }

  // 1 when a branch's edge holds only word characters, 2 when only non-word ones; 0 otherwise
  // (both, an assertion, an empty match, or an inline flag in the branch).
  static int pure_edge(const Node& branch, bool before) {
    if (has_inline_flags(branch)) return 0;
    const Edge e = edge(branch, before);
    if (e.opaque || e.nullable || e.word == e.non_word) return 0;
    return e.word ? 1 : 2;
  }

  static bool has_inline_flags(const Node& node) {
    return node.kind == Kind::Flags || std::any_of(node.children.begin(), node.children.end(),
                                                   [](const NodePtr& child) { return has_inline_flags(*child); });
  }

  static NodePtr attach(NodePtr node, NodePtr neighbour, bool before) {
    return before ? make_sequence(std::move(neighbour), std::move(node))
                  : make_sequence(std::move(node), std::move(neighbour));
  }

  std::string_view pattern_;
};

bool has_word_boundary(const Node& node) {
  if (node.kind == Kind::WordBoundary || node.kind == Kind::NotWordBoundary) return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [](const NodePtr& child) { return has_word_boundary(*child); });
}

// ------------------------------------------------------------------ RE2 syntax

void emit_char(std::string& out, char32_t c, bool in_class) {
  if (is_ascii_alnum(c) || c == '_') {
    out.push_back(static_cast<char>(c));
  } else if (c > 0x20 && c < 0x7F && (!in_class || (c != '-' && c != '^'))) {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
  } else {
    // \x{HEX}, written by hand: a translated pattern can hold tens of thousands of these.
    char digits[8];
    std::size_t n = 0;
    auto value = static_cast<std::uint32_t>(c);
    do {
      digits[n++] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    out += "\\x{";
    while (n > 0) out.push_back(digits[--n]);
    out.push_back('}');
  }
}

void emit(std::string& out, const Node& node) {
  switch (node.kind) {
    case Kind::Empty:
      return;
    case Kind::Literal:
      emit_char(out, node.literal, false);
      return;
    case Kind::Class: {
      if (node.items.empty()) {  // RE2 has no empty brackets
        out += node.negated ? "[\\x{0}-\\x{10FFFF}]" : "[^\\x{0}-\\x{10FFFF}]";
        return;
      }
      out += node.negated ? "[^" : "[";
      for (const CodePointRange& r : node.items) {
        emit_char(out, r.first, true);
        if (r.last != r.first) {
          out.push_back('-');
          emit_char(out, r.last, true);
        }
      }
      out.push_back(']');
      return;
    }
    case Kind::Dot:
      out.push_back('.');
      return;
    case Kind::Assertion:
      out += node.text;
      return;
    case Kind::Flags:
      if (!node.text.empty()) out += "(?" + node.text + ")";
      return;
    case Kind::Group:
      out += node.text;
      emit(out, *node.children[0]);
      out.push_back(')');
      return;
    case Kind::Repeat: {
      const Node& child = *node.children[0];
      const bool wrap = child.kind != Kind::Literal && child.kind != Kind::Class && child.kind != Kind::Dot &&
                        child.kind != Kind::Group;
      if (wrap) out += "(?:";
      emit(out, child);
      if (wrap) out.push_back(')');
      if (node.min == 0 && node.max == UNBOUNDED)
        out.push_back('*');
      else if (node.min == 1 && node.max == UNBOUNDED)
        out.push_back('+');
      else if (node.min == 0 && node.max == 1)
        out.push_back('?');
      else if (node.max == UNBOUNDED)
        fmt::format_to(std::back_inserter(out), "{{{},}}", node.min);
      else if (node.min == node.max)
        fmt::format_to(std::back_inserter(out), "{{{}}}", node.min);
      else
        fmt::format_to(std::back_inserter(out), "{{{},{}}}", node.min, node.max);
      if (node.lazy) out.push_back('?');
      return;
    }
    case Kind::Concat:
      for (const NodePtr& item : node.children) emit(out, *item);
      return;
    case Kind::Alternate:
      for (std::size_t k = 0; k < node.children.size(); ++k) {
        if (k > 0) out.push_back('|');
        emit(out, *node.children[k]);
      }
      return;
    case Kind::WordBoundary:
    case Kind::NotWordBoundary:
      break;
  }
  throw Failure("regex translation error: word boundary left in the translated pattern");
}

std::string emitted(const Node& root) {
  std::string out;
  // RE2's default flags differ in nothing that matters here; (?-U) etc. are not needed.
  emit(out, root);
  return out;
}

std::uint32_t widest_counter(const Node& node) {
  std::uint32_t widest = node.kind == Kind::Repeat && node.max != UNBOUNDED ? node.max : 0;
  for (const NodePtr& child : node.children) widest = std::max(widest, widest_counter(*child));
  return widest;
}

}  // namespace

TranslatedRegex translate_regex(std::string_view pattern) {
  NodePtr root = parse(pattern);
  TranslatedRegex out;
  if (has_word_boundary(*root)) {
    BoundaryRewriter(pattern).rewrite(root, true, true);
    out.reports_positions = false;
  }
  out.widest_counter = widest_counter(*root);
  out.re2_pattern = emitted(*root);
  return out;
}

}  // namespace torvane::text
