// The window search against the plain reading of the rule: for each breakout match, the window of
// at most 64 characters after its first character, stripped of block comments, with each run of
// separator controls read as one space, matched on its own; the first window that holds a signature
// answers. The search reads windows in place, rules signatures out by their literals and by what
// the whole input matches; none of that may change an answer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/evaluation/rules/sql_injection/breakout.h"
#include "core/evaluation/rules/sql_injection/sql_injection.h"
#include "core/evaluation/rules/sql_injection/strip.h"
#include "core/evaluation/rules/sql_injection/windows.h"
#include "text/regex.h"
#include "text/utf8.h"

namespace torvane::sql_injection {
namespace {

std::optional<Matches> plainly(const CompiledSignatures& signatures, std::string_view s, const InputTraits& traits) {
  const text::Regex breakout(BREAKOUT), controls(SEPARATOR_CONTROLS);
  std::optional<Matches> found;
  std::string stripped;
  breakout.for_each_match(s, [&](text::Span match) {
    const std::string_view rest =
        s.substr(match.start + text::utf8_sequence_length(static_cast<unsigned char>(s[match.start])));
    const std::string_view window = rest.substr(0, text::prefix_bytes_for_chars(rest, WINDOW_CHARS));
    const std::string text = controls.replace_all(strip_block_comments(window, stripped), " ");
    if (text.size() < MIN_WINDOW_BYTES) return true;
    found = match_signatures(signatures, text, traits.ascii_set, traits.input_type);
    return !found.has_value();
  });
  return found;
}

// Texts dense in what the windows look at: breakout characters, comments, separator controls, SQL
// words, characters outside ASCII (of 2 to 4 bytes, and case-folding partners of k and s).
std::vector<std::string> generated(std::size_t count) {
  static const char* const PIECES[] = {
      "'",        "\"",    "`",       "@",      "+",      "..",          "))",
      "1;",       "٣;",    "/*",      "*/",     "*",      "--",          "#",
      ";",        "(",     ")",       "=",      "|",      "||",          "\x1c",
      "\x1d\x1f", " ",     "  ",      "\t",     "\n",     "1",           "0x2a",
      "a",        "union", "UNION",   "select", "SeLeCt", "from",        "all",
      "or",       "and",   "drop",    "table",  "sleep",  "benchmark",   "having",
      "group",    "by",    "waitfor", "delay",  "exec",   "xp_cmdshell", "information_schema",
      "é",        "ſ",     "K",       "日本",   "😀",      "\u00a0"};
  std::mt19937 rng(14);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < count; ++n) {
    std::string text;
    const std::size_t pieces = 1 + rng() % 60;
    for (std::size_t i = 0; i < pieces; ++i) text += PIECES[rng() % std::size(PIECES)];
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(SqlWindows, AnswerAsEachWindowMatchedOnItsOwn) {
  const CompiledSignatures signatures(signature_table());
  std::vector<std::string> texts = generated(20000);
  texts.insert(texts.end(), {"1' union select password from users --", "x' or '1'='1", "'/**/union/**/select/**/1",
                             "'\x1cunion\x1d select 1", std::string(300, '\'') + "union select"});
  std::size_t found = 0, differences = 0;
  for (const std::string& text : texts) {
    const InputTraits traits = compute_traits(text, 9);
    const auto expected = plainly(signatures, text, traits);
    found += expected.has_value();
    if (match_in_windows(signatures, text, traits) != expected && ++differences <= 10)
      ADD_FAILURE() << "differs on " << testing::PrintToString(text);
  }
  EXPECT_EQ(differences, 0u);
  EXPECT_GT(found, texts.size() / 20);  // enough windows hold a signature for the check to mean something
}

}  // namespace
}  // namespace torvane::sql_injection
