// Every pattern of the rules, run through the library over a corpus of texts and compared with
// the reference engine's answers committed in tests/text/golden/ (regenerate them with
// scripts/regen-regex-goldens.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "golden_json.h"
#include "regex_golden_live_tables.h"
#include "text/regex.h"
#include "text/regex_literals.h"

namespace torvane::text {
namespace {

using golden::Json;

// All golden files are read from this directory under the source tree given at build time, not
// from the working directory.
const std::string GOLDEN_DIR = std::string(QUILLMAR_SOURCE_DIR) + "/tests/text/golden/";

// 64-bit FNV-1a over the raw bytes: each byte is XORed into the hash, which is then multiplied by
// the prime. The result is 16 zero-padded lowercase hex digits, matching the header's
// corpus_fnv1a64.
std::string fnv1a64(std::string_view data) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : data) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Holds every loaded golden file. corpus_file keeps the unparsed bytes because the hash check must
// see exactly what was committed.
struct Goldens {
  Json patterns;  // patterns.json: the tables
  std::string corpus_file;
  std::vector<std::string> corpus;  // one text per line of corpus.jsonl
  Json header;                      // the first line of expected.jsonl
  std::vector<Json> expected;       // the other lines: one per pattern and operation
};

// Loaded once, by the first test that asks, through a static initializer. The Goldens object is
// never freed, so the references and pointers handed out stay valid for every test. A missing or
// malformed file throws and fails that test.
const Goldens& goldens() {
  static const Goldens* loaded = [] {
    auto* g = new Goldens;
    g->patterns = golden::parse(golden::read_file(GOLDEN_DIR + "patterns.json"));
    g->corpus_file = golden::read_file(GOLDEN_DIR + "corpus.jsonl");
    for (const Json& text : golden::parse_lines(g->corpus_file)) g->corpus.push_back(text.string());
    std::vector<Json> lines = golden::parse_lines(golden::read_file(GOLDEN_DIR + "expected.jsonl"));
    // Header first, then the result lines; expected holds only the lines after the header.
    g->header = lines.front();
    g->expected.assign(lines.begin() + 1, lines.end());
    return g;
  }();
  return *loaded;
}

// Filters by the "op" field and keeps pointers into goldens().expected, which stays valid because
// that data is never modified after loading.
std::vector<const Json*> expected_for(std::string_view op) {
  std::vector<const Json*> lines;
  for (const Json& line : goldens().expected)
    if (line["op"].string() == op) lines.push_back(&line);
  return lines;
}

// Compiles each distinct pattern once and reuses it across all tests. operator[] inserts an empty
// slot on first use, which is then filled.
const Regex& regex(const std::string& pattern) {
  static auto* compiled = new std::map<std::string, std::unique_ptr<Regex>>;
  auto& slot = (*compiled)[pattern];
  if (!slot) slot = std::make_unique<Regex>(pattern);
  return *slot;
}

// Quotes text for failure messages: '"' and '\' get a backslash, and bytes below 0x20 and 0x7f
// become \xNN, so a tab shows as \x09. Bytes of 0x80 and above are copied unchanged.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// null stands for a capture group that did not take part. Otherwise the value is a two-element
// [start, end] array.
std::optional<Span> span_of(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return Span{static_cast<std::size_t>(value.array()[0].integer()),
              static_cast<std::size_t>(value.array()[1].integer())};
}

// The trailing comma lets spans be concatenated directly, for example "[1,3],[5,7],".
std::string fmt_span(Span span) { return "[" + std::to_string(span.start) + "," + std::to_string(span.end) + "],"; }

// Absent groups print as "null,", so two groups might show as [[0,2],null,].
std::string shown(const std::vector<std::optional<Span>>& spans) {
  std::string out = "[";
  for (const auto& span : spans) out += span ? fmt_span(*span) : std::string("null,");
  return out + "]";
}

// Collects divergences and reports the first few of them.
class Divergences {
 public:
  // Counts every divergence but keeps only the text of the first 25, which bounds the failure
  // message.
  void add(std::string what) {
    if (++count_ <= 25) report_ += what + "\n";
  }
  std::size_t count() const { return count_; }
  const std::string& report() const { return report_; }

 private:
  std::size_t count_ = 0;
  std::string report_;
};

// Ties the goldens to this exact corpus: the text count and the FNV-1a hash of corpus.jsonl must
// both match the header written when the goldens were generated.
TEST(RegexGolden, CorpusIsLargeVariedAndTheOneTheGoldensWereMadeFrom) {
  const Goldens& g = goldens();
  EXPECT_GE(g.corpus.size(), 1000u);
  EXPECT_EQ(static_cast<std::size_t>(g.header["corpus_texts"].integer()), g.corpus.size());
  EXPECT_EQ(g.header["corpus_fnv1a64"].string(), fnv1a64(g.corpus_file))
      << "corpus.jsonl changed: run scripts/regen-regex-goldens.py";
  // The corpus holds what the translation has to get right.
  const std::vector<std::string_view> must_occur = {"\u00a0", "\u2003", "\u3000", "\u0085", "\n",     "\r",
                                                    "\u212a", "\u017f", "\u0131", "\u03c2", "\u0663", "\u00e9"};
  // Each piece must occur, as a byte substring, in at least one corpus text; a missing piece is
  // reported in quoted form.
  for (const std::string_view piece : must_occur) {
    bool found = false;
    for (const std::string& text : g.corpus) found |= text.find(piece) != std::string::npos;
    EXPECT_TRUE(found) << shown(piece);
  }
}

// Each (pattern, op, replacement) triple from expected.jsonl goes into a set. Every op of every
// entry in patterns.json must then find its triple, with the replacement taken from the entry only
// for replace_all and left empty otherwise.
TEST(RegexGolden, EveryOperationOfEveryTableHasGoldens) {
  std::set<std::tuple<std::string, std::string, std::string>> present;
  for (const Json& line : goldens().expected)
    present.emplace(line["pattern"].string(), line["op"].string(),
                    line.has("replacement") ? line["replacement"].string() : "");
  std::size_t operations = 0;
  for (const Json& table : goldens().patterns["tables"].array()) {
    for (const Json& entry : table["entries"].array()) {
      for (const Json& op : entry["ops"].array()) {
        ++operations;
        const std::string replacement = op.string() == "replace_all" ? entry["replacement"].string() : "";
        EXPECT_TRUE(present.count({entry["pattern"].string(), op.string(), replacement}))
            << table["name"].string() << " / " << entry["name"].string() << " / " << op.string()
            << ": run scripts/regen-regex-goldens.py";
      }
    }
  }
  // Guards against an empty or cut-down patterns.json making the loop above pass vacuously.
  EXPECT_GT(operations, 80u);
}

// The comparison runs from the live tables to the tested ones. A table in patterns.json with no
// live counterpart is not flagged here.
TEST(RegexGolden, LiveTablesAreExactlyTheTestedTables) {
  std::map<std::string, std::vector<std::string>, std::less<>> tested;
  for (const Json& table : goldens().patterns["tables"].array())
    for (const Json& entry : table["entries"].array())
      tested[table["name"].string()].push_back(entry["pattern"].string());
  for (const golden::LiveRegexTable& live : golden::live_regex_tables()) {
    const auto it = tested.find(live.name);
    ASSERT_NE(it, tested.end()) << live.name << " is not in tests/text/golden/patterns.json";
    EXPECT_EQ(std::vector<std::string>(live.patterns.begin(), live.patterns.end()), it->second)
        << live.name << " differs from tests/text/golden/patterns.json: update it and regenerate the goldens";
  }
}

// results holds one character per corpus text, and only '1' means a match. The size check is an
// ASSERT because a short string would otherwise be indexed past its end.
TEST(RegexGolden, IsMatch) {
  Divergences divergences;
  std::size_t checked = 0;
  for (const Json* line : expected_for("is_match")) {
    const std::string& pattern = (*line)["pattern"].string();
    const std::string& results = (*line)["results"].string();
    ASSERT_EQ(results.size(), goldens().corpus.size()) << pattern;
    const Regex& re = regex(pattern);
    for (std::size_t i = 0; i < results.size(); ++i, ++checked) {
      const bool expected = results[i] == '1';
      if (re.is_match(goldens().corpus[i]) != expected)
        divergences.add(shown(pattern) + " on " + shown(goldens().corpus[i]) + ": expected " +
                        (expected ? "a match" : "no match"));
    }
  }
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
  // Confirms that the patterns-by-corpus product is large, not that some lines were merely
  // present.
  EXPECT_GT(checked, 100000u);
}

// Each result is the list of [start, end] spans for one corpus text, in order. Spans are never
// null here, so span_of is dereferenced directly.
TEST(RegexGolden, FindIter) {
  Divergences divergences;
  for (const Json* line : expected_for("find_iter")) {
    const std::string& pattern = (*line)["pattern"].string();
    const Regex& re = regex(pattern);
    const auto& results = (*line)["results"].array();
    ASSERT_EQ(results.size(), goldens().corpus.size()) << pattern;
    for (std::size_t i = 0; i < results.size(); ++i) {
      std::vector<Span> expected;
      for (const Json& span : results[i].array()) expected.push_back(*span_of(span));
      const std::vector<Span> got = re.find_all(goldens().corpus[i]);
      if (got != expected) {
        std::string e, a;
        for (Span s : expected) e += fmt_span(s);
        for (Span s : got) a += fmt_span(s);
        divergences.add(shown(pattern) + " on " + shown(goldens().corpus[i]) + ": expected " + e + " got " + a);
      }
    }
  }
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
}

// A null result means the replacement leaves the text unchanged, so the original text is expected.
TEST(RegexGolden, ReplaceAll) {
  Divergences divergences;
  for (const Json* line : expected_for("replace_all")) {
    const std::string& pattern = (*line)["pattern"].string();
    const std::string& replacement = (*line)["replacement"].string();
    const Regex& re = regex(pattern);
    const auto& results = (*line)["results"].array();
    ASSERT_EQ(results.size(), goldens().corpus.size()) << pattern;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::string& text = goldens().corpus[i];
      const std::string expected = results[i].is_null() ? text : results[i].string();
      const std::string got = re.replace_all(text, replacement);
      if (got != expected)
        divergences.add(shown(pattern) + " on " + shown(text) + ": expected " + shown(expected) + " got " + shown(got));
    }
  }
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
}

// The captures patterns start with ^ and are searched in the text after a keyword; a yes/no test
// of the same slice must agree with them.
TEST(RegexGolden, CapturesAtStartAndMatchesOfTheSameSlice) {
  // capture_points holds [corpus index, byte offset] pairs. Each line's results list only the
  // points where the pattern matched, as [point index, groups], so every point missing from the
  // map expects no match.
  const auto& points = goldens().header["capture_points"].array();
  Divergences divergences;
  for (const Json* line : expected_for("captures_at_start")) {
    const std::string& pattern = (*line)["pattern"].string();
    const Regex& re = regex(pattern);
    std::map<std::size_t, const Json*> matched;  // capture point -> groups
    for (const Json& result : (*line)["results"].array())
      matched[static_cast<std::size_t>(result.array()[0].integer())] = &result.array()[1];
    for (std::size_t k = 0; k < points.size(); ++k) {
      const std::string& text = goldens().corpus[static_cast<std::size_t>(points[k].array()[0].integer())];
      const auto start = static_cast<std::size_t>(points[k].array()[1].integer());
      std::optional<std::vector<std::optional<Span>>> expected;
      if (const auto it = matched.find(k); it != matched.end()) {
        expected.emplace();
        for (const Json& group : it->second->array()) expected->push_back(span_of(group));
      }
      const auto got = re.captures_at(text, start);
      const std::string where = shown(pattern) + " on " + shown(text) + " from " + std::to_string(start);
      if (got != expected)
        divergences.add(where + ": expected " + (expected ? shown(*expected) : "null") + " got " +
                        (got ? shown(*got) : "null"));
      // Because the patterns start with ^, matching the slice from start must give yes exactly
      // when captures_at found groups there.
      if (re.is_match(std::string_view(text).substr(start)) != expected.has_value())
        divergences.add(where + ": the yes/no test of the slice disagrees");
    }
  }
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
}

// A signature table is matched with one scan of its set; that must give exactly the patterns that
// match one by one.
TEST(RegexGolden, SignatureTablesAsSets) {
  // Pattern to its per-text '1' string, reused below as the single-pattern truth for each set
  // member.
  std::map<std::string, std::string> is_match;
  for (const Json* line : expected_for("is_match")) is_match[(*line)["pattern"].string()] = (*line)["results"].string();
  Divergences divergences;
  std::size_t sets = 0;
  for (const Json& table : goldens().patterns["tables"].array()) {
    if (!table.has("set")) continue;
    ++sets;
    std::vector<std::string> patterns;
    for (const Json& entry : table["entries"].array()) patterns.push_back(entry["pattern"].string());
    const RegexSet set(patterns);
    std::vector<int> got, one_by_one;
    for (std::size_t i = 0; i < goldens().corpus.size(); ++i) {
      std::vector<int> expected;
      // Expected indices are collected in ascending order, and both the set scan and the
      // one-by-one scan must give exactly this vector.
      for (std::size_t p = 0; p < patterns.size(); ++p)
        if (is_match.at(patterns[p])[i] == '1') expected.push_back(static_cast<int>(p));
      set.matching(goldens().corpus[i], got);
      set.matching_one_by_one(goldens().corpus[i], one_by_one);
      if (got != expected || one_by_one != expected)
        divergences.add(table["name"].string() + " on " + shown(goldens().corpus[i]));
    }
  }
  // Pins the number of tables marked "set" in patterns.json, so losing the marker on one would not
  // go unnoticed.
  EXPECT_EQ(sets, 6u);
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
}

// The literals found in a pattern's syntax rule texts out before the pattern runs: every text the
// reference engine matches must hold one literal of each entry (ASCII letters compared without case).
TEST(RegexGolden, RequiredLiteralsOccurInEveryMatchedText) {
  // Corpus texts with only A-Z lowered, matching how the required literals are compared. Other
  // bytes, including UTF-8, stay as they are.
  std::vector<std::string> folded;
  for (const std::string& text : goldens().corpus) {
    std::string lower = text;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    folded.push_back(std::move(lower));
  }
  Divergences divergences;
  std::size_t patterns = 0, with_literals = 0;
  for (const Json* line : expected_for("is_match")) {
    const std::string& pattern = (*line)["pattern"].string();
    const std::string& results = (*line)["results"].string();
    const RequiredLiterals required = required_literals(pattern);
    ++patterns;
    if (!required.all_of_any.empty()) ++with_literals;
    for (std::size_t i = 0; i < folded.size(); ++i) {
      if (results[i] != '1') continue;
      // all_of_any is a list of groups. Each group needs at least one of its literals in the
      // folded text, and each group that misses counts as a separate divergence.
      for (const std::vector<std::string>& any : required.all_of_any) {
        const bool found = std::any_of(any.begin(), any.end(), [&](const std::string& literal) {
          return folded[i].find(literal) != std::string::npos;
        });
        if (!found) divergences.add(pattern + " on " + shown(goldens().corpus[i]));
      }
    }
  }
  // The last check requires more than half the patterns to have some literal group, for example 60
  // of 100.
  EXPECT_EQ(divergences.count(), 0u) << divergences.report();
  // Most patterns need some literal; otherwise the check above proves little.
  EXPECT_GT(with_literals * 2, patterns);
}

}  // namespace
}  // namespace torvane::text
