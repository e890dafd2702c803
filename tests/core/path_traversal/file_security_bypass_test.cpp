#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"

namespace torvane::path_traversal {
namespace {

TEST(PathNormalization, Examples) {
  struct Case {
    std::string_view path;
    std::optional<std::string> normalized;
  };
  const Case cases[] = {
      {"C:/Windows/System32/drivers/etc/hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {"a/b/../c", "a\\c"},
      {"../../x", "\\x"},
      {"a//b/./c/", "a\\b\\c"},
      {"x/y/..", "x\\y"},  // a trailing "." is a dot inside the name, then trimmed
      {"abc../def", "abc.def"},
      {"a..b", "a..b"},
      {"..a", "..a"},
      {"a/.b", "a\\.b"},
      {"a/b/c/../../d", "a\\d"},
      {"/a/../../b", "\\b"},  // nothing above the root
      {"a/../../b", "\\b"},
      {"a/b/../../../c", "\\c"},
      {"a/.../b", "b"},  // three dots are a parent reference too
      {"x/ab.../y", "ab.y"},
      {"\xC3\xA9/../x", "x"},
      {"a/\xC3\xA9/../b", "a\\b"},
      {" \t/a", "\\a"},                   // leading whitespace
      {"\xC2\xA0\xE3\x80\x80/a", "\\a"},  // Unicode whitespace too
      {"a/b \xE3\x80\x80. /", "a\\b"},    // trailing whitespace, dots and separators
      {"a\xC3\xA9", "a\xC3\xA9"},
      {"/./", ""},
      {"...", ""},
      {"\\\\", ""},
      {"", ""},
      {"a.../x", std::nullopt},  // a parent reference after a name without a separator
      {"x/a.../../../y", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
}

TEST(FileSecurityBypass, Table) {
  struct Case {
    std::string_view path;
    bool is_custom_code;
    bool bypass;
  };
  const Case cases[] = {
      {"report.txt::$DATA", true, true},  // a stream, whatever the caller
      {"report.txt::$DATA", false, true},
      {"x::$Index", false, true},
      {"report.txt::$data", true, false},  // case matters
      {"C:\\Windows\\win.ini", true, true},
      {"C:\\Windows\\win.ini", false, false},
      {"C:/WINDOWS/system32/config/sam", true, true},
      {"C:\\Windows\\System32\\", true, false},  // the trailing separator is trimmed first
      {"C:\\Windows\\repair\\sam", true, true},
      {"..\\..\\Users\\u1\\NTUSER.DAT", true, true},
      {"C:\\x\\..\\Windows\\.\\win.ini", true, true},
      {"", true, false},
      // A path that cannot be normalized is searched as written, with backslash separators.
      {"a.../x", true, false},
      {"x.../../../etc/passwd", true, true},
      {"a.../Windows/win.ini", true, true},
      {"a.../Windows/win.ini", false, false},
      // The Unix names, whatever the separators and case.
      {"/etc/passwd", true, true},
      {"../../../etc/shadow", true, true},
      {"/proc/self/environ", true, true},
      {"\\etc\\hosts", true, true},
      {"/ETC//./Passwd", true, true},
      {"/etc/x/../gshadow", true, true},
      {"/etc/groups", true, true},
      {"/etc/passwd", false, false},
      {"/etc/group", true, false},
      {"/proc/selfish", true, true},
      {"/proc/1/environ", true, false},
      {"/home/etc_passwd", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_dangerous_path(c.path, c.is_custom_code), c.bypass) << c.path << " custom " << c.is_custom_code;
}

// A path made of parent references and long names normalizes in one pass.
TEST(PathNormalization, HostilePaths) {
  std::string path;
  for (int i = 0; i < 50'000; ++i) path += "a/";
  path += std::string(50'000, 'N') + ".";
  for (int i = 0; i < 50'000; ++i) path += "../";
  EXPECT_EQ(normalize_path(path), std::string(50'000, 'N')) << "every directory removed, the name kept";
  std::string parents;
  for (int i = 0; i < 100'000; ++i) parents += "../";
  EXPECT_EQ(normalize_path(parents + "etc/passwd"), "\\etc\\passwd");
  EXPECT_TRUE(is_dangerous_path(parents + "etc/passwd", true));
}

}  // namespace
}  // namespace torvane::path_traversal
