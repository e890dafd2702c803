#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"

#include <array>
#include <utility>
#include <vector>

#include "core/agent_config/logging.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace torvane::path_traversal {

namespace {

static constexpr std::string_view LOG_TARGET =
    "torvane::evaluation::rules::path_traversal::semantic_file_security_bypass";

// Tested on the path as passed in, case-sensitive.
constexpr std::array<std::string_view, 2> STREAM_SUFFIXES = {"::$DATA", "::$Index"};

// Tested, in this order, on the normalized, lower-cased path, whose separators are all backslashes:
// the first six name Unix files, which a request path can reach on a Linux host whatever its
// separators.
constexpr std::array<std::string_view, 10> SYSTEM_FILES = {
    "\\proc\\self", "etc\\passwd",        "etc\\shadow",           "etc\\hosts",         "etc\\groups", "etc\\gshadow",
    "ntuser.dat",   "\\windows\\win.ini", "\\windows\\system32\\", "\\windows\\repair\\"};

bool contains_any(std::string_view text, std::span<const std::string_view> names) {
  for (const std::string_view name : names)
    if (text.find(name) != std::string_view::npos) return true;
  return false;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_white_space_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return b == ' ' || (b >= '\t' && b <= '\r');
  return text::is_white_space(text::decode_utf8(text, i));
}

// The normalized path as it is built: out = committed + name. `committed` runs through the last
// separator (it is empty when out holds none) and `name` holds what follows it, which has no
// separator. Removing a segment only shortens `committed` from its end, and each character moves
// from `name` into `committed` at most once, so however many ".." a path holds, no character is
// shifted again and again.
class NormalizedPath {
 public:
  bool empty() const { return committed_.empty() && name_.empty(); }

  // The last character of out, or 0 when out is empty; only compared with ASCII characters.
  char last() const {
    if (!name_.empty()) return name_.back();
    return committed_.empty() ? '\0' : committed_.back();
  }

  // Whether the last character of out is one of its separators.
  bool ends_with_separator() const { return name_.empty() && !committed_.empty(); }

  void append(char c, std::size_t count = 1) { name_.append(count, c); }

  void append_separator() {
    committed_ += name_;
    name_.clear();
    separators_.push_back(committed_.size());
    committed_ += '\\';
  }

  // A parent reference: false when it cannot be applied.
  bool parent() {
    if (separators_.empty()) {
      if (!empty()) return false;
      append_separator();
    } else if (separators_.size() == 1) {
      // From the start through the only separator; nothing when out is that separator alone.
      if (committed_.size() + name_.size() > 1) {
        committed_.clear();
        separators_.clear();
      }
    } else {
      // From the second-to-last separator up to (not including) the last one.
      separators_.pop_back();
      committed_.resize(separators_.back() + 1);
    }
    return true;
  }

  // out, without the trailing whitespace, dots and separators.
  std::string finish() && {
    std::string out = std::move(committed_);
    out += name_;
    while (!out.empty()) {
      std::size_t last = out.size() - 1;
      while (last > 0 && text::is_continuation_byte(static_cast<unsigned char>(out[last]))) --last;
      if (out[last] != '.' && !is_separator(out[last]) && !is_white_space_at(out, last)) break;
      out.resize(last);
    }
    return out;
  }

 private:
  std::string committed_;
  std::string name_;
  std::vector<std::size_t> separators_;  // their offsets in committed_, in order
};

// The path as written, every "/" made a backslash. A path that cannot be normalized (a parent
// reference right after a name, as in "x.../../../etc/passwd", which the file system resolves all
// the same) is searched in this form, so that such a prefix cannot hide a system file.
std::string with_backslash_separators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace

std::optional<std::string> normalize_path(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size() && is_white_space_at(path, i))
    i += text::utf8_sequence_length(static_cast<unsigned char>(path[i]));

  NormalizedPath out;
  std::size_t pending_dots = 0;
  // Every character tested is ASCII, so the bytes of any other character are copied one by one.
  for (; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '.') {
      const char prev = out.last();
      if (out.empty() || prev == '.' || is_separator(prev)) {
        ++pending_dots;
      } else {
        out.append('.');  // a dot inside a name, as in "file.txt"
      }
    } else if (is_separator(c)) {
      if (pending_dots >= 2) {
        if (!out.parent()) return std::nullopt;
      } else if (pending_dots == 0 && !out.ends_with_separator()) {
        out.append_separator();
      }
      pending_dots = 0;  // one pending dot: a current-directory reference, which adds nothing
    } else {
      out.append('.', pending_dots);
      out.append(c);
      pending_dots = 0;
    }
  }
  return std::move(out).finish();
}

bool is_dangerous_path(std::string_view path, bool is_custom_code) {
  if (path.empty()) return false;
  bool dangerous = contains_any(path, STREAM_SUFFIXES);
  if (!dangerous && is_custom_code) {
    std::optional<std::string> normalized = normalize_path(path);
    std::string searched = normalized ? std::move(*normalized) : with_backslash_separators(path);
    for (char& c : searched)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    dangerous = contains_any(searched, SYSTEM_FILES);
  }
  if (dangerous) {
    LOG_DEBUG("is_dangerous_path - result: true. is_custom_code: {}. path: {}", is_custom_code,
              logging::loggable_value(path));
  } else {
    LOG_TRACE("is_dangerous_path - result: false. is_custom_code: {}. path: {}", is_custom_code,
              logging::loggable_value(path));
  }
  return dangerous;
}

}  // namespace torvane::path_traversal
