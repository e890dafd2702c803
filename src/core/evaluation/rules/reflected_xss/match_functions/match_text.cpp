#include "core/evaluation/rules/reflected_xss/match_functions/match_text.h"

#include <algorithm>
#include <bit>

#include "text/utf8.h"

namespace torvane::reflected_xss {

char32_t decode_beyond_ascii(std::string_view text, std::size_t& i) {
  const char32_t c = text::decode_utf8(text, i);
  i = std::min(i, text.size());
  return c;
}

char32_t previous_char(std::string_view text, std::size_t& i) {
  std::size_t start = i - 1;
  while (start > 0 && i - start < 4 && text::is_continuation_byte(static_cast<unsigned char>(text[start]))) --start;
  i = start;
  return next_char(text, start);
}

std::size_t Positions::next(std::size_t from) const {
  if (from >= size_) return NOWHERE;
  const std::size_t block = from / 64;
  const std::uint64_t rest = bits_[block] >> (from % 64);
  if (rest != 0) return from + static_cast<std::size_t>(std::countr_zero(rest));
  return first_from_block_[block + 1];
}

void Positions::index_blocks() {
  for (std::size_t block = bits_.size(); block-- > 0;)
    first_from_block_[block] = bits_[block] != 0 ? block * 64 + static_cast<std::size_t>(std::countr_zero(bits_[block]))
                                                 : first_from_block_[block + 1];
}

std::size_t MatchText::next_comment_close(std::size_t from) {
  if (!comment_closes_)
    comment_closes_.emplace(
        size(), [&](std::size_t i) { return text_[i] == '*' && i + 1 < text_.size() && text_[i + 1] == '/'; });
  return comment_closes_->next(from);
}

std::size_t MatchText::next_line_feed(std::size_t from) {
  if (!line_feeds_) line_feeds_.emplace(size(), [&](std::size_t i) { return text_[i] == '\n'; });
  return line_feeds_->next(from);
}

std::size_t MatchText::next_slash(std::size_t from) {
  if (!slashes_) slashes_.emplace(size(), [&](std::size_t i) { return text_[i] == '/'; });
  return slashes_->next(from);
}

std::size_t MatchText::next_closing_quote(char quote, std::size_t from) {
  std::optional<Positions>& slot = closing_quotes_[quote == '"' ? 0 : quote == '\'' ? 1 : 2];
  if (!slot) {
    // Inside a string a backslash escapes the character after it, so a run of backslashes escapes
    // the character that follows it when the run is odd. A string's content starts right after its
    // opening quote, never inside a run, so this holds for every string of the text.
    std::size_t backslashes = 0;
    slot.emplace(size(), [&](std::size_t i) {
      const bool closes = text_[i] == quote && backslashes % 2 == 0;
      backslashes = text_[i] == '\\' ? backslashes + 1 : 0;
      return closes;
    });
  }
  return slot->next(from);
}

std::vector<std::uint8_t>& MatchText::argument_facts(char closing) {
  std::vector<std::uint8_t>& facts = argument_facts_[closing == ')' ? 0 : 1];
  if (facts.empty()) facts.resize(size() + 1);
  return facts;
}

}  // namespace torvane::reflected_xss
