#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/evaluation/rules/cmd_injection/semantic_chained_command.h"
#include "core/evaluation/rules/cmd_injection/semantic_dangerous_path.h"

namespace torvane::cmd_injection {
namespace {

struct DangerCase {
  std::string_view command;
  bool dangerous;
};

TEST(DangerousPath, SeesThroughSimpleObfuscation) {
  const DangerCase cases[] = {
      {"cat /etc/passwd", true},
      {"cat /etc/shadow", true},
      {"tail /etc/hosts", true},
      {"cat /etc/pa''sswd", true},
      {"cat \"/etc/passwd\"", true},
      {"cat /etc//passwd", true},
      {"cat /etc/./passwd", true},
      {"cat /etc/././passwd", true},
      {"cat /etc/.//./passwd", true},  // the runs of slashes go first
      {"cat /etc/pa${X}sswd", true},
      {"cat /etc/pa${X}${Y}sswd", true},
      {"cat /etc/pa$X${Y}sswd", true},  // "${" right after a name opens braces
      {"cat /\\e\\t\\c/\\p\\a\\s\\s\\w\\d", true},
      {"\xC3\xA9 cat /etc/passwd", true},
      {"cat /etc/passwd$X", true},
      {"echo ${PATH:0:1}", true},  // a modifier inside braces decides at once
      {"echo ${X:-/bin}", true},
      {"cat /etc/pa$Xsswd", false},  // the name reference swallows "Xsswd"
      {"cat /etc/pa$1sswd", false},
      {"cat /etc/pa$X$Bsswd", false},  // a "$" that ends a name is copied: "$Bsswd" remains
      {"cat /etc/pa$ sswd", false},
      {"cat /ETC/PASSWD", false},
      {"cat /etc/group", false},
      {"cat /etc/p\xC3\xA4sswd", false},
      {"cat ${ /etc/passwd", false},  // unclosed braces drop the rest
      {"cat $", false},
      {"", false},
  };
  for (const DangerCase& c : cases) EXPECT_EQ(contains_dangerous_path(c.command), c.dangerous) << c.command;
}

struct ChainCase {
  std::string_view command;
  std::optional<std::size_t> index;
};

constexpr std::nullopt_t NONE = std::nullopt;

TEST(ChainedCommand, PlainText) {
  const ChainCase cases[] = {
      {"ls; id", 2},
      {"ls | grep x", 3},
      {"a && b", 2},
      {"a=b>c", 3},
      {"a<b", 1},
      {"a\nb", 1},
      {"x`id`", 1},
      {"echo $(id)", 5},
      {"echo $(", 5},
      {"echo $((1+2))", NONE},
      {"echo $((1)); id", 11},  // "))" returns to plain text
      {"echo $", NONE},
      {"echo (a)", NONE},
      {"", NONE},
  };
  for (const ChainCase& c : cases) EXPECT_EQ(index_of_chaining(c.command), c.index) << c.command;
}

TEST(ChainedCommand, QuotesAndComments) {
  const ChainCase cases[] = {
      {"echo 'a;b'", NONE},  {"echo \"a;b\"", NONE},      {"echo 'a;b'; id", 10}, {"echo \"$(id)\"", 6},
      {"echo \"`id`\"", 6},  {"echo \"$((1))\"; id", 13},  // back in double quotes after the arithmetic
      {"echo \"'\"; id", 8},                               // a single quote is ordinary in double quotes
      {"echo 'a", NONE},                                   // unclosed
      {"echo \"a; b", NONE}, {"a # x; y", NONE},           // the ";" is inside the comment
      {"a # x; y\nz", 8},                                  // the line feed ends it
      {"#x; y", NONE},       {"a\t#x; y", NONE},          {"$((`id`))", 3},       {"$(($(id)))", 3},
      {"$(($((1))))", NONE},  // "$((" does not nest
      {"$((\n\"; id", 5},     // a line feed leaves the arithmetic for double-quoted text
  };
  for (const ChainCase& c : cases) EXPECT_EQ(index_of_chaining(c.command), c.index) << c.command;
}

// A backslash escapes the next character in plain and double-quoted text, and "#" starts a comment
// only where a word starts.
TEST(ChainedCommand, EscapesAndWordStarts) {
  const ChainCase cases[] = {
      {"echo \\\"; id", 7},          // the escaped quote opens no quoted text
      {"echo \"a\\\\\"; id", 10},    // after an escaped backslash the quote closes
      {"echo \"a\\\"; id\"", NONE},  // an escaped quote does not
      {"echo \\; id", NONE},
      {"echo a\\\nid", NONE},  // a line continuation
      {"echo \"\\$(id)\"", NONE},
      {"echo \\$(id)", NONE},
      {"x#;id", 2},
      {"a\"b\"#;id", 5},
      {"a \\#x;y", 5},
      {"a\\ #x;y", 5},  // the escaped space does not start a word
      {"echo \\", NONE},
  };
  for (const ChainCase& c : cases) EXPECT_EQ(index_of_chaining(c.command), c.index) << c.command;
}

TEST(ChainedCommand, IndicesCountCharacters) {
  const ChainCase cases[] = {
      {"\xC3\xA9; id", 1},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC|x", 3},
      {"\"\xC3\xA9\\\xC3\xA9\"; id", 5},
      {"\\\xC3\xA9;", 2},
  };
  for (const ChainCase& c : cases) EXPECT_EQ(index_of_chaining(c.command), c.index) << c.command;
}

}  // namespace
}  // namespace torvane::cmd_injection
