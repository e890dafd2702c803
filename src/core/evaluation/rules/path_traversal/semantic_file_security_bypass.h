// Does a file path that the application is about to open reach a location that must never be
// opened: an NTFS alternate data stream, or (for the application's own code) a sensitive system
// file?
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::path_traversal {

// `path` is valid UTF-8; `is_custom_code` says whether the application's own code opens it. A path
// that cannot be normalized is searched for the system files as written, with backslash separators.
bool is_dangerous_path(std::string_view path, bool is_custom_code);

// The path with leading whitespace skipped, every separator a single backslash, "." segments
// dropped, ".." segments applied and the trailing whitespace, dots and separators trimmed; nothing
// when a ".." follows a name that no separator precedes (as in "a.../x"). Linear in the path's
// length.
std::optional<std::string> normalize_path(std::string_view path);

}  // namespace torvane::path_traversal
