#include "core/evaluation/rules/sql_injection/strip.h"

namespace torvane::sql_injection {

namespace {

enum class ScanState { Plain, AfterSlash, AfterStar };

constexpr std::string_view COMMENT_START = "/*";

}  // namespace

std::string_view strip_block_comments(std::string_view w, std::string& storage) {
  const std::size_t m = w.size();
  std::size_t p = 0;      // copy position
  std::size_t depth = 0;  // nesting depth, kept across all comment starts of the window
  bool changed = false;
  storage.clear();

  for (std::size_t k = w.find(COMMENT_START); k != std::string_view::npos; k = w.find(COMMENT_START, k + 2)) {
    if (k < p || k + 2 >= m) continue;
    ScanState state = ScanState::Plain;
    for (std::size_t j = k + 2; j < m; ++j) {
      const auto b = static_cast<unsigned char>(w[j]);
      if (b >= 0x80) continue;
      switch (state) {
        case ScanState::Plain:
          state = b == '/' ? ScanState::AfterSlash : b == '*' ? ScanState::AfterStar : ScanState::Plain;
          break;
        case ScanState::AfterSlash:
          state = ScanState::Plain;
          if (b == '*') ++depth;
          break;
        case ScanState::AfterStar:
          if (b == '/' && depth > 0) {
            --depth;
            state = ScanState::Plain;
          } else if (b == '/') {
            // The comment closes here. One that starts at the copy position, or a second close of
            // a comment already closed, abandons stripping for the whole window.
            if (k <= p) {
              storage.clear();
              return w;
            }
            if (!changed) storage.reserve(m);
            storage.append(w.substr(p, k - p));
            storage.push_back(' ');
            p = j + 1;
            changed = true;
          } else {
            state = ScanState::Plain;
          }
          break;
      }
    }
  }
  if (!changed) return w;
  storage.append(w.substr(p));
  return storage;
}

}  // namespace torvane::sql_injection
