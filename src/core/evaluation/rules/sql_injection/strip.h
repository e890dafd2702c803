// Block-comment stripping of a breakout window: "a/*x*/b" reads as "a b".
#pragma once

#include <string>
#include <string_view>

namespace torvane::sql_injection {

// The window with each closed block comment (one nesting level per inner "/*") replaced by one space;
// the window itself when nothing is stripped or when stripping is abandoned. `storage` holds a
// stripped text; the result views either `window` or `storage`.
std::string_view strip_block_comments(std::string_view window, std::string& storage);

}  // namespace torvane::sql_injection
