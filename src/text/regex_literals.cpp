#include "text/regex_literals.h"

#include <algorithm>
#include <optional>

#include "text/ascii.h"
#include "text/regex_syntax.h"
#include "text/utf8.h"

namespace torvane::text {
namespace {

using namespace regex_syntax;

// Sorted and without duplicates.
using Texts = std::vector<std::string>;

// Beyond this many texts a set stops being followed exactly.
constexpr std::size_t MAX_EXACT = 16;
// At most this many entries are kept for a pattern: the most selective ones.
constexpr std::size_t MAX_ENTRIES = 3;

// What is known of the texts a node matches: exactly a small set of them, or texts that each of
// its matches holds (one of each entry).
struct Info {
  std::optional<Texts> exact;
  std::vector<Texts> all_of_any;
};

Info unknown() { return {}; }
Info exactly(Texts texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return {std::move(texts), {}};
}
Info empty_text() { return {Texts{""}, {}}; }

// Under (?i) an ASCII letter also matches a character outside ASCII in two cases only: k matches
// U+212A KELVIN SIGN and s matches U+017F LATIN SMALL LETTER LONG S.
std::optional<std::string_view> non_ascii_fold_partner(char32_t lower) {
  if (lower == 'k') return "\u212A";
  if (lower == 's') return "\u017F";
  return std::nullopt;
}

// The texts one character stands for, as the search compares them; nothing for a character that
// cannot be followed (a space, or one outside ASCII under case folding).
std::optional<Texts> character_texts(char32_t c, bool fold) {
  if (c == ' ') return std::nullopt;
  if (c < 0x80) {
    const char lower = ascii_lower(static_cast<char>(c));
    Texts texts{std::string(1, lower)};
    if (fold)
      if (const auto partner = non_ascii_fold_partner(static_cast<unsigned char>(lower))) texts.emplace_back(*partner);
    return texts;
  }
  if (fold) return std::nullopt;
  std::string encoded;
  append_utf8(encoded, c);
  return Texts{encoded};
}

// A class of at most this many characters is followed character by character.
constexpr std::size_t MAX_CLASS = 4;

Info class_info(const Node& node, bool fold) {
  if (node.negated) return unknown();
  std::size_t count = 0;
  for (const CodePointRange& r : node.items) {
    count += r.last - r.first + 1;
    if (count > MAX_CLASS) return unknown();
  }
  Texts texts;
  for (const CodePointRange& r : node.items)
    for (char32_t c = r.first; c <= r.last; ++c) {
      const auto own = character_texts(c, fold);
      if (!own) return unknown();
      texts.insert(texts.end(), own->begin(), own->end());
    }
  return exactly(std::move(texts));
}

// How selective a choice of texts is: the longer its shortest text, the better; then the fewer.
bool more_selective(const Texts& a, const Texts& b) {
  const auto shortest = [](const Texts& t) {
    std::size_t n = SIZE_MAX;
    for (const std::string& s : t) n = std::min(n, s.size());
    return n;
  };
  if (shortest(a) != shortest(b)) return shortest(a) > shortest(b);
  return a.size() < b.size();
}

// Drops the texts that hold another text of the set: a text holding the longer one holds the other.
Texts without_redundant(const Texts& texts) {
  Texts kept;
  for (const std::string& t : texts) {
    const bool redundant = std::any_of(texts.begin(), texts.end(), [&](const std::string& other) {
      return other.size() < t.size() && t.find(other) != std::string::npos;
    });
    if (!redundant) kept.push_back(t);
  }
  return kept;
}

bool holds_empty(const Texts& texts) { return std::find(texts.begin(), texts.end(), "") != texts.end(); }

// The entries a node's matches must satisfy.
std::vector<Texts> requirements(const Info& info) {
  if (info.exact) return holds_empty(*info.exact) ? std::vector<Texts>{} : std::vector<Texts>{*info.exact};
  return info.all_of_any;
}

// The single most selective entry, if any.
std::optional<Texts> best(const Info& info) {
  std::optional<Texts> chosen;
  for (Texts& t : requirements(info))
    if (!chosen || more_selective(t, *chosen)) chosen = std::move(t);
  return chosen;
}

// Applies the i flag of a flag text such as "i", "si", "i-s" or "-i".
void apply_flags(std::string_view flags, bool& fold) {
  const std::size_t dash = flags.find('-');
  const std::string_view on = flags.substr(0, dash);
  const std::string_view off = dash == std::string_view::npos ? std::string_view() : flags.substr(dash + 1);
  if (on.find('i') != std::string_view::npos) fold = true;
  if (off.find('i') != std::string_view::npos) fold = false;
}

class Analysis {
 public:
  // fold: whether (?i) is in force; a bare flag group changes it for the rest of its enclosing
  // group, later alternatives included.
  Info node(const Node& n, bool& fold) {
    switch (n.kind) {
      case Kind::Empty:
      case Kind::Assertion:
      case Kind::WordBoundary:
      case Kind::NotWordBoundary:
        return empty_text();
      case Kind::Flags:
        apply_flags(n.text, fold);
        return empty_text();
      case Kind::Literal: {
        auto texts = character_texts(n.literal, fold);
        return texts ? exactly(std::move(*texts)) : unknown();
      }
      case Kind::Class:
        return class_info(n, fold);
      case Kind::Dot:
        return unknown();
      case Kind::Group: {
        bool inner = fold;
        if (n.text.starts_with("(?") && n.text.ends_with(":")) apply_flags(n.text.substr(2, n.text.size() - 3), inner);
        return node(*n.children[0], inner);
      }
      case Kind::Repeat:
        return repeat(n, fold);
      case Kind::Concat:
        return concat(n, fold);
      case Kind::Alternate:
        return alternate(n, fold);
    }
    return unknown();
  }

 private:
  Info repeat(const Node& n, bool fold) {
    Info child = node(*n.children[0], fold);
    if (n.max == 0) return empty_text();
    if (n.min == 0) {
      if (n.max == 1 && child.exact) {
        child.exact->push_back("");
        return exactly(std::move(*child.exact));
      }
      return unknown();
    }
    if (n.min == 1 && n.max == 1) return child;
    return {std::nullopt, requirements(child)};
  }

  Info concat(const Node& n, bool& fold) {
    Info out;
    Texts run{""};  // the exact texts of the items since the last one that was not exact
    bool all_exact = true;
    const auto close_run = [&] {
      if (!holds_empty(run)) out.all_of_any.push_back(run);
      run = Texts{""};
      all_exact = false;
    };
    for (const NodePtr& item : n.children) {
      Info info = node(*item, fold);
      if (!info.exact) {
        close_run();
        out.all_of_any.insert(out.all_of_any.end(), info.all_of_any.begin(), info.all_of_any.end());
        continue;
      }
      if (run.size() * info.exact->size() > MAX_EXACT) {
        close_run();
        run = *info.exact;
        continue;
      }
      Texts joined;
      for (const std::string& a : run)
        for (const std::string& b : *info.exact) joined.push_back(a + b);
      run = exactly(std::move(joined)).exact.value();
    }
    if (all_exact) return exactly(std::move(run));
    close_run();
    return out;
  }

  Info alternate(const Node& n, bool& fold) {
    if (n.children.size() == 1) return node(*n.children[0], fold);
    std::vector<Info> branches;
    for (const NodePtr& branch : n.children) branches.push_back(node(*branch, fold));
    Texts texts;
    const bool all_exact = std::all_of(branches.begin(), branches.end(), [](const Info& i) { return i.exact; });
    if (all_exact) {
      for (const Info& b : branches) texts.insert(texts.end(), b.exact->begin(), b.exact->end());
      Info joined = exactly(std::move(texts));
      if (joined.exact->size() <= MAX_EXACT) return joined;
      texts.clear();
    }
    for (const Info& b : branches) {
      const auto chosen = best(b);
      if (!chosen) return unknown();
      texts.insert(texts.end(), chosen->begin(), chosen->end());
    }
    return {std::nullopt, {exactly(std::move(texts)).exact.value()}};
  }
};

bool holds_assertion(const Node& node) {
  if (node.kind == Kind::Assertion || node.kind == Kind::WordBoundary || node.kind == Kind::NotWordBoundary)
    return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [](const NodePtr& child) { return holds_assertion(*child); });
}

}  // namespace

RequiredLiterals required_literals(std::string_view pattern) {
  const NodePtr root = parse(pattern);
  bool fold = false;
  std::vector<Texts> entries = requirements(Analysis().node(*root, fold));
  for (Texts& entry : entries) entry = without_redundant(entry);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  std::stable_sort(entries.begin(), entries.end(), more_selective);
  if (entries.size() > MAX_ENTRIES) entries.resize(MAX_ENTRIES);
  return {std::move(entries), holds_assertion(*root)};
}

}  // namespace torvane::text
