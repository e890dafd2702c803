// Plain, unoptimized versions of the four semantic checks and of path normalization, written step by
// step from their definitions (quadratic at worst, which is fine for fuzz-sized inputs). The library's
// single-pass versions must give the same answers.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace fuzz::reference {

inline std::u32string chars_of(std::string_view text) {
  std::u32string out;
  // decode_utf8 advances i past each character; callers pass only valid UTF-8.
  for (std::size_t i = 0; i < text.size();) out += torvane::text::decode_utf8(text, i);
  return out;
}

inline std::string utf8_of(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) torvane::text::append_utf8(out, c);
  return out;
}

// A length outside 3 to 16 bytes counts as tampering before any lookup; otherwise only ASCII
// letters are uppercased and the result must be one of the 31 names. "get" becomes "GET" and is
// known, so false; "GETS" is not, so true.
inline bool is_method_tampering(std::string_view method) {
  // clang-format off
  static constexpr std::array<std::string_view, 31> KNOWN = {
      "GET",        "PUT",        "ACL",        "POST",        "HEAD",          "COPY",        "LOCK",
      "MOVE",       "LABEL",      "MERGE",      "MKCOL",       "PATCH",         "TRACE",       "DELETE",
      "REPORT",     "SEARCH",     "UNLOCK",     "UPDATE",      "CHECKIN",       "CONNECT",     "OPTIONS",
      "CHECKOUT",   "PROPFIND",   "PROPPATCH",  "MKACTIVITY",  "MKCALENDAR",    "ORDERPATCH",  "UNCHECKOUT",
      "MKWORKSPACE", "VERSION-CONTROL", "BASELINE-CONTROL"};
  // clang-format on
  if (method.size() < 3 || method.size() > 16) return true;
  std::string upper(method);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::find(KNOWN.begin(), KNOWN.end(), upper) == KNOWN.end();
}

// With the library's two mends: in plain and double-quoted text a backslash escapes the character
// after it, and `#` starts a comment only where a word starts (at index 0, or after a space or tab).
inline std::optional<std::size_t> index_of_chaining(std::string_view command) {
  // Indices are counted in characters, not bytes.
  const std::u32string c = chars_of(command);
  enum State { Plain, Single, Double, Comment, Arithmetic };
  State state = Plain, saved = Plain;
  bool word_start = true;
  // Past the end at() gives 0, so the lookahead never matches '(' there.
  const auto at = [&](std::size_t i) -> char32_t { return i < c.size() ? c[i] : 0; };
  const auto substitution = [&](std::size_t i) { return c[i] == '$' && at(i + 1) == '(' && at(i + 2) != '('; };
  const auto arithmetic = [&](std::size_t i) { return c[i] == '$' && at(i + 1) == '(' && at(i + 2) == '('; };
  for (std::size_t i = 0; i < c.size();) {
    const char32_t x = c[i];
    switch (state) {
      case Plain: {
        // word_start is read before it is cleared, so '#' sees whether the character before it was
        // a space or tab, or whether it is at index 0.
        const bool at_word_start = word_start;
        word_start = false;
        if (x == '\\') {
          // The backslash and the character after it are skipped together, so "\;" does not chain;
          // a final backslash steps past the end and ends the loop.
          i += 2;
          continue;
        }
        // Any of these in plain text ends the command there: "ls; rm" gives 2.
        if (x == '\n' || x == '&' || x == ';' || x == '<' || x == '>' || x == '`' || x == '|') return i;
        if (substitution(i)) return i;
        if (arithmetic(i)) {
          // "$((" starts arithmetic, not substitution; saved records the state to go back to when
          // "))" closes it.
          state = Arithmetic, saved = Plain, i += 3;
          continue;
        }
        if (x == '"') state = Double;
        if (x == '\'') state = Single, saved = Plain;
        if (x == '#' && at_word_start) state = Comment;
        word_start = state == Plain && (x == ' ' || x == '\t');
        break;
      }
      case Single:
        // Single is entered only from Plain, with saved set to Plain, and nothing inside single
        // quotes chains.
        if (x == '\'') state = saved;
        break;
      case Double:
        if (x == '\\') {
          i += 2;
          continue;
        }
        // Inside double quotes only a backtick or "$(" chains; the other separators are plain text
        // there.
        if (x == '`' || substitution(i)) return i;
        if (x == '"') {
          state = Plain;
        } else if (arithmetic(i)) {
          state = Arithmetic, saved = Double, i += 3;
          continue;
        }
        break;
      case Comment:
        // A newline ends the comment, and its index is the answer.
        if (x == '\n') return i;
        break;
      case Arithmetic:
        if (x == '`' || substitution(i)) return i;
        if (x == '\n') {
          state = Double, saved = Arithmetic;
        } else if (x == ')' && at(i + 1) == ')') {
          // "))" leaves arithmetic for the state it was entered from, skipping both parentheses.
          state = saved, i += 2;
          continue;
        }
        break;
    }
    ++i;
  }
  return std::nullopt;
}

// Removes $name expansions whole and ${...} expansions (a ':' inside braces answers true at once),
// then drops quotes and backslashes, joins runs of '/', folds "/./" runs, and searches for the
// three files. "cat /e'tc'//./passwd" becomes "cat /etc/passwd", so true.
inline bool contains_dangerous_path(std::string_view command) {
  const std::u32string c = chars_of(command);
  const auto name_char = [](char32_t x) {
    return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || (x >= '0' && x <= '9') || x == '_';
  };
  enum State { Plain, Name, Braced };
  State state = Plain;
  std::u32string kept;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const char32_t x = c[i];
    const bool has_next = i + 1 < c.size();
    const char32_t n = has_next ? c[i + 1] : 0;
    switch (state) {
      case Plain:
        if (x == '$' && has_next && name_char(n)) {
          state = Name;
        } else if (x == '$' && n == '{') {
          state = Braced;
        } else {
          kept += x;
        }
        break;
      case Name:
        if (x == '$' && n == '{') {
          // Inside a name, "${" goes straight to Braced and ++i skips the brace; the character
          // that ends a name is kept.
          state = Braced, ++i;
        } else if (!name_char(x)) {
          kept += x, state = Plain;
        }
        break;
      case Braced:
        if (x == ':') return true;
        if (x == '}') state = Plain;
        break;
    }
  }
  std::string text = utf8_of(kept), step;
  for (const char x : text)
    if (x != '\'' && x != '"' && x != '\\') step += x;
  text.swap(step);
  step.clear();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '/' || i == 0 || text[i - 1] != '/') step += text[i];
  text.swap(step);
  step.clear();
  for (std::size_t i = 0; i < text.size();) {
    // "/./" followed by any further "./" pairs folds to one '/': "/././x" gives "/x".
    if (text.compare(i, 3, "/./") == 0) {
      i += 3;
      while (text.compare(i, 2, "./") == 0) i += 2;
      step += '/';
    } else {
      step += text[i++];
    }
  }
  for (const std::string_view file : {"/etc/passwd", "/etc/shadow", "/etc/hosts"})
    if (step.find(file) != std::string::npos) return true;
  return false;
}

// Leading whitespace is dropped, dots are counted until a separator or other character decides
// them, each separator becomes a backslash, and stack holds the positions of the separators in
// out. "a/b/c/../d" gives "a\b\d"; "a.../" fails, since after "a." the two pending dots meet a
// separator while out is not empty and holds none.
inline std::optional<std::string> normalize_path(std::string_view path) {
  const std::u32string c = chars_of(path);
  std::u32string out;
  std::vector<std::size_t> stack;
  std::size_t dots = 0, i = 0;
  while (i < c.size() && torvane::text::is_white_space(c[i])) ++i;
  for (; i < c.size(); ++i) {
    const char32_t x = c[i];
    const char32_t prev = out.empty() ? 0 : out.back();
    if (x == '.') {
      if (out.empty() || prev == '.' || prev == '/' || prev == '\\') {
        ++dots;
      } else {
        // A dot right after an ordinary character is kept as text.
        out += '.';
      }
    } else if (x == '/' || x == '\\') {
      if (dots >= 2) {
        if (stack.empty()) {
          if (!out.empty()) return std::nullopt;
          out += '\\';
          stack.push_back(0);
        } else if (stack.size() == 1) {
          if (out.size() != 1) {
            // With one separator, ".." removes everything up to and including it; when out is only
            // that root separator, the climb stops there.
            out.erase(0, stack[0] + 1);
            stack.clear();
          }
        } else {
          // Removes from the second-to-last separator up to the last, so "a\b\c\" with stack
          // {1,3,5} becomes "a\b\" with stack {1,3}.
          out.erase(stack[stack.size() - 2], stack.back() - stack[stack.size() - 2]);
          stack.pop_back();
        }
      } else if (dots == 0) {
        // A separator right after another is dropped, so "a//b" gives "a\b"; with a single pending
        // dot the separator is dropped too, so "./" vanishes.
        if (out.empty() || stack.empty() || stack.back() != out.size() - 1) {
          out += '\\';
          stack.push_back(out.size() - 1);
        }
      }
      dots = 0;
    } else {
      // Dots before an ordinary character are written back: ".x" stays ".x".
      out.append(dots, '.');
      out += x;
      dots = 0;
    }
  }
  while (!out.empty() &&
         (out.back() == '.' || out.back() == '/' || out.back() == '\\' || torvane::text::is_white_space(out.back())))
    out.pop_back();
  return utf8_of(out);
}

// The bypass check with the library's choices where the definition leaves one: the six Unix names
// compared with backslash separators, and a path that cannot be normalized searched as written.
inline bool is_dangerous_path(std::string_view path, bool is_custom_code) {
  // The "::$DATA" and "::$Index" stream names answer true whatever the flag; the file names are
  // searched only for custom code.
  if (path.empty()) return false;
  if (path.find("::$DATA") != std::string_view::npos || path.find("::$Index") != std::string_view::npos) return true;
  if (!is_custom_code) return false;
  std::string normalized;
  if (const auto n = normalize_path(path)) {
    normalized = *n;
  } else {
    normalized = path;
    std::replace(normalized.begin(), normalized.end(), '/', '\\');
  }
  // Only ASCII letters are lowercased before the search: "/Etc/Passwd" normalizes to
  // "\Etc\Passwd", whose lowercase form holds "etc\passwd".
  for (char& x : normalized)
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
  for (const std::string_view name :
       {"\\proc\\self", "etc\\passwd", "etc\\shadow", "etc\\hosts", "etc\\groups", "etc\\gshadow", "ntuser.dat",
        "\\windows\\win.ini", "\\windows\\system32\\", "\\windows\\repair\\"})
    if (normalized.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace fuzz::reference
