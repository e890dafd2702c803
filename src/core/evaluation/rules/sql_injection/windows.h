// The signature search of the rule: the signatures run over the window after each breakout match,
// once its block comments are stripped and its runs of separator controls read as one space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/evaluation/rules/signatures.h"

namespace torvane::sql_injection {

// A window holds at most this many characters, and is examined only from this many bytes on.
inline constexpr std::size_t WINDOW_CHARS = 64;
inline constexpr std::size_t MIN_WINDOW_BYTES = 4;

// The separator-controls pattern as written in the rule's table; replace_separator_controls
// applies it.
inline constexpr std::string_view SEPARATOR_CONTROLS = "[\\x1c\\x1d\\x1e\\x1f]+";

// The text with each run of the bytes 0x1C..0x1F replaced by one space, left to right; the text
// itself when it holds none. `storage` holds a replaced text; the result views either.
std::string_view replace_separator_controls(std::string_view text, std::string& storage);

// Nothing, or the matches of the first window, in breakout order, in which some signature matches.
// The signatures are matched as match_signatures does, with the prerequisites of the whole input
// (traits) and each window as the text.
//
// The same answer comes at a cost that stays linear in the input however many windows it has:
// - a window is read from the input in place; only a window that stripping or the replacement
//   changes is copied;
// - a pattern's required literals (which hold no space, so neither stripping nor the replacement,
//   which only put spaces in place of bytes, can make one appear) must occur in the window itself,
//   which one multi-literal search of the whole input tells for every window;
// - no signature pattern holds an assertion, so one that matches an unchanged window, a substring of
//   the input, matches the whole input too: the signatures are tested once on the whole input, only
//   those that match there are tried on unchanged windows, and when none does and nothing in the
//   input can be stripped or replaced, no window is read at all.
std::optional<Matches> match_in_windows(const CompiledSignatures& signatures, std::string_view s,
                                        const InputTraits& traits);

}  // namespace torvane::sql_injection
