#include "core/is_safe_checkers/header_safety.h"

#include <array>
#include <cstdint>

#include "text/ascii.h"

namespace torvane {

namespace header_checks {

namespace {

// ---------------------------------------------------------------- character classes

// What the state machines tell characters apart by. "q" has a class of its own because it names the
// weight parameter; "0" and "1" because they are the only whole parts a weight may have. Nothing
// outside ASCII is accepted by any check.
enum CharClass : std::uint8_t {
  NON_ASCII,
  OTHER,  // any other ASCII character
  SPACE,
  COMMA,
  SEMICOLON,
  EQUALS,
  SLASH,
  STAR,
  PLUS,
  DASH,
  DOT,
  DQUOTE,
  BACKSLASH,
  ZERO,
  ONE,
  DIGIT,   // 2 to 9
  Q,       // lower-case q only
  LETTER,  // every other ASCII letter
  CLASS_COUNT,
};

constexpr std::array<std::uint8_t, 256> CHAR_CLASSES = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = b < 128 ? OTHER : NON_ASCII;
  for (unsigned b = 0; b < 128; ++b)
    if (text::is_ascii_letter(b)) table[b] = LETTER;
  for (unsigned b = '2'; b <= '9'; ++b) table[b] = DIGIT;
  table['q'] = Q;
  table['0'] = ZERO;
  table['1'] = ONE;
  table[' '] = SPACE;
  table[','] = COMMA;
  table[';'] = SEMICOLON;
  table['='] = EQUALS;
  table['/'] = SLASH;
  table['*'] = STAR;
  table['+'] = PLUS;
  table['-'] = DASH;
  table['.'] = DOT;
  table['"'] = DQUOTE;
  table['\\'] = BACKSLASH;
  return table;
}();

// Sets of classes, and of states, as bit masks.
using Set = std::uint32_t;

template <typename... Members>
constexpr Set set_of(Members... members) {
  return ((Set{1} << members) | ...);
}

constexpr Set LETTERS = set_of(Q, LETTER);
constexpr Set DIGITS = set_of(ZERO, ONE, DIGIT);
constexpr Set ANY_ASCII = ((Set{1} << CLASS_COUNT) - 1) & ~set_of(NON_ASCII);

// ---------------------------------------------------------------- state machines

constexpr std::uint8_t REJECT = 0xFF;

// A deterministic machine over character classes; state 0 is the initial state. A character for
// which the current state has no transition rejects the value at once; at the end the final state
// decides.
template <std::size_t N>
struct Machine {
  static_assert(N <= 32, "states are kept in 32-bit sets");
  std::array<std::array<std::uint8_t, CLASS_COUNT>, N> next{};
  std::array<bool, N> accepting{};

  constexpr Machine() {
    for (auto& row : next) row.fill(REJECT);
  }

  constexpr void on(Set states, Set classes, std::uint8_t to) {
    for (std::size_t s = 0; s < N; ++s)
      if ((states >> s) & 1u)
        for (std::size_t c = 0; c < CLASS_COUNT; ++c)
          if ((classes >> c) & 1u) next[s][c] = to;
  }

  constexpr void accept(Set states) {
    for (std::size_t s = 0; s < N; ++s) accepting[s] = ((states >> s) & 1u) != 0;
  }

  bool run(std::string_view value) const {
    std::uint8_t state = 0;
    for (const char c : value) {
      state = next[state][CHAR_CLASSES[static_cast<unsigned char>(c)]];
      if (state == REJECT) return false;
    }
    return accepting[state];
  }
};

// The weight after "q=": a whole part "0" or "1", optionally a point and at most three decimals;
// after "1" only zeros. The decimal counter is 0 before the point, 1 right after it and one more per
// decimal. Its ten states start at `base`: whole part 0 with counter 0..4, then whole part 1.
constexpr std::uint8_t WEIGHT_STATE_COUNT = 10;

constexpr std::uint8_t weight_state(std::uint8_t base, int whole, int counter) {
  return static_cast<std::uint8_t>(base + 5 * whole + counter);
}

constexpr Set weight_states(std::uint8_t base) { return ((Set{1} << WEIGHT_STATE_COUNT) - 1) << base; }

template <std::size_t N>
constexpr void add_weight(Machine<N>& m, std::uint8_t base) {
  for (int whole = 0; whole < 2; ++whole) {
    m.on(set_of(weight_state(base, whole, 0)), set_of(DOT), weight_state(base, whole, 1));
    for (int counter = 1; counter <= 3; ++counter)
      m.on(set_of(weight_state(base, whole, counter)), whole == 0 ? DIGITS : set_of(ZERO),
           weight_state(base, whole, counter + 1));
  }
}

// is_weighted_token_list: "en-US,en;q=0.9", "gzip, br;q=1.0", "*".
namespace weighted {
enum : std::uint8_t { ITEM, TOKEN, AFTER, PARAM_SEMICOLON, PARAM_Q, PARAM_EQUALS, WEIGHT, STATE_COUNT = WEIGHT + 10 };
}

constexpr Machine<weighted::STATE_COUNT> WEIGHTED_TOKEN_LIST = [] {
  using namespace weighted;
  Machine<STATE_COUNT> m;
  m.on(set_of(ITEM), set_of(SPACE, COMMA), ITEM);
  m.on(set_of(ITEM), LETTERS, TOKEN);
  m.on(set_of(ITEM), set_of(STAR), AFTER);
  m.on(set_of(TOKEN), LETTERS | DIGITS | set_of(DASH), TOKEN);
  m.on(set_of(TOKEN), set_of(SPACE), AFTER);
  m.on(set_of(TOKEN, AFTER), set_of(COMMA), ITEM);
  m.on(set_of(TOKEN, AFTER), set_of(SEMICOLON), PARAM_SEMICOLON);
  m.on(set_of(AFTER), set_of(SPACE), AFTER);
  m.on(set_of(PARAM_SEMICOLON), set_of(SPACE), PARAM_SEMICOLON);
  m.on(set_of(PARAM_SEMICOLON), set_of(Q), PARAM_Q);
  m.on(set_of(PARAM_Q), set_of(EQUALS), PARAM_EQUALS);
  m.on(set_of(PARAM_EQUALS), set_of(ZERO), weight_state(WEIGHT, 0, 0));
  m.on(set_of(PARAM_EQUALS), set_of(ONE), weight_state(WEIGHT, 1, 0));
  add_weight(m, WEIGHT);
  m.on(weight_states(WEIGHT), set_of(SPACE, COMMA), ITEM);
  m.accept(set_of(ITEM, TOKEN, AFTER) | weight_states(WEIGHT));
  return m;
}();

// is_media_range_list: "text/html, application/xhtml+xml;q=0.9, */*;q=0.8". Unlike the weighted token
// list, a weight may be empty (nothing, or only a point, after "=") and parameters may follow it.
namespace media_range {
enum : std::uint8_t {
  START,
  TYPE,
  STAR_TYPE,
  SUBTYPE_START,
  SUBTYPE,
  AFTER,
  PARAM,
  PARAM_Q,
  WEIGHT_EMPTY,        // no whole part yet, counter 0
  WEIGHT_EMPTY_POINT,  // no whole part yet, counter 1
  WEIGHT,
  STATE_COUNT = WEIGHT + 10
};
}

constexpr Machine<media_range::STATE_COUNT> MEDIA_RANGE_LIST = [] {
  using namespace media_range;
  constexpr Set TYPE_CHARS = LETTERS | DIGITS | set_of(PLUS, DASH);
  constexpr Set ALL_WEIGHTS = set_of(WEIGHT_EMPTY, WEIGHT_EMPTY_POINT) | weight_states(WEIGHT);
  Machine<STATE_COUNT> m;
  m.on(set_of(START), set_of(SPACE, COMMA), START);
  m.on(set_of(START), LETTERS | set_of(PLUS, DASH), TYPE);
  m.on(set_of(START), set_of(STAR), STAR_TYPE);
  m.on(set_of(TYPE), TYPE_CHARS, TYPE);
  m.on(set_of(TYPE, STAR_TYPE), set_of(SLASH), SUBTYPE_START);
  m.on(set_of(SUBTYPE_START), set_of(STAR), AFTER);
  m.on(set_of(SUBTYPE_START), LETTERS | set_of(PLUS, DASH), SUBTYPE);
  m.on(set_of(SUBTYPE), TYPE_CHARS, SUBTYPE);
  m.on(set_of(SUBTYPE), set_of(SPACE), AFTER);
  m.on(set_of(SUBTYPE, AFTER), set_of(COMMA), START);
  m.on(set_of(SUBTYPE, AFTER), set_of(SEMICOLON), PARAM);
  m.on(set_of(AFTER), set_of(SPACE), AFTER);
  m.on(set_of(PARAM), set_of(SPACE), PARAM);
  m.on(set_of(PARAM), set_of(Q), PARAM_Q);
  m.on(set_of(PARAM_Q), set_of(EQUALS), WEIGHT_EMPTY);
  // While no whole part is set, "0" or "1" sets it and the counter starts again at 0.
  m.on(set_of(WEIGHT_EMPTY, WEIGHT_EMPTY_POINT), set_of(ZERO), weight_state(WEIGHT, 0, 0));
  m.on(set_of(WEIGHT_EMPTY, WEIGHT_EMPTY_POINT), set_of(ONE), weight_state(WEIGHT, 1, 0));
  m.on(set_of(WEIGHT_EMPTY), set_of(DOT), WEIGHT_EMPTY_POINT);
  add_weight(m, WEIGHT);
  m.on(ALL_WEIGHTS, set_of(SPACE, COMMA), START);
  m.on(ALL_WEIGHTS, set_of(SEMICOLON), PARAM);
  m.accept(set_of(START, SUBTYPE, AFTER) | ALL_WEIGHTS);
  return m;
}();

// is_media_type: "text/html; charset=utf-8", "multipart/form-data; boundary=----abc".
// In a quoted parameter value a backslash escapes the next character (a quoted-pair), so an escaped
// backslash does not hide the quote after it: in a="x\\" the value ends at the last quote.
namespace media_type {
enum : std::uint8_t {
  START,
  TYPE,
  SUBTYPE_START,
  SUBTYPE,
  AFTER,  // after the subtype, a "*" subtype or a parameter value
  PARAM_START,
  PARAM_NAME,
  VALUE_START,
  TOKEN_VALUE,
  QUOTED_VALUE,
  QUOTED_PAIR,  // right after a backslash inside a quoted value
  STATE_COUNT
};
}

constexpr Machine<media_type::STATE_COUNT> MEDIA_TYPE = [] {
  using namespace media_type;
  constexpr Set TOKEN_CHARS = LETTERS | DIGITS | set_of(PLUS, DASH);
  Machine<STATE_COUNT> m;
  m.on(set_of(START), set_of(SPACE), START);
  m.on(set_of(START), LETTERS, TYPE);
  m.on(set_of(TYPE), TOKEN_CHARS, TYPE);
  m.on(set_of(TYPE), set_of(SLASH), SUBTYPE_START);
  m.on(set_of(SUBTYPE_START), set_of(STAR), AFTER);
  m.on(set_of(SUBTYPE_START), LETTERS | set_of(PLUS, DASH), SUBTYPE);
  m.on(set_of(SUBTYPE), TOKEN_CHARS, SUBTYPE);
  m.on(set_of(SUBTYPE, AFTER, TOKEN_VALUE), set_of(SPACE), AFTER);
  m.on(set_of(SUBTYPE, AFTER, TOKEN_VALUE), set_of(SEMICOLON), PARAM_START);
  m.on(set_of(PARAM_START), set_of(SPACE), PARAM_START);
  m.on(set_of(PARAM_START), LETTERS, PARAM_NAME);
  m.on(set_of(PARAM_NAME), LETTERS | DIGITS, PARAM_NAME);
  m.on(set_of(PARAM_NAME), set_of(EQUALS), VALUE_START);
  m.on(set_of(VALUE_START), TOKEN_CHARS, TOKEN_VALUE);
  m.on(set_of(VALUE_START), set_of(DQUOTE), QUOTED_VALUE);
  m.on(set_of(TOKEN_VALUE), TOKEN_CHARS, TOKEN_VALUE);
  m.on(set_of(QUOTED_VALUE), ANY_ASCII & ~set_of(DQUOTE, BACKSLASH), QUOTED_VALUE);
  m.on(set_of(QUOTED_VALUE), set_of(BACKSLASH), QUOTED_PAIR);
  m.on(set_of(QUOTED_VALUE), set_of(DQUOTE), AFTER);
  m.on(set_of(QUOTED_PAIR), ANY_ASCII, QUOTED_VALUE);
  m.accept(set_of(START, SUBTYPE, AFTER, PARAM_START, TOKEN_VALUE));
  return m;
}();

// ---------------------------------------------------------------- character-set checks

// 128 bits, one per ASCII character.
struct AsciiChars {
  std::uint64_t low = 0, high = 0;

  constexpr AsciiChars(bool letters, bool digits, std::string_view others) {
    for (unsigned b = 0; b < 128; ++b)
      if ((letters && text::is_ascii_letter(b)) || (digits && text::is_ascii_digit(b)) ||
          others.find(static_cast<char>(b)) != std::string_view::npos)
        (b < 64 ? low : high) |= std::uint64_t{1} << (b & 63);
  }
  constexpr bool contains(unsigned char b) const { return b < 128 && (((b < 64 ? low : high) >> (b & 63)) & 1u); }
  constexpr bool all_of(std::string_view value) const {
    for (const char c : value)
      if (!contains(static_cast<unsigned char>(c))) return false;
    return true;
  }
};

constexpr AsciiChars DECIMAL_DIGITS{false, true, ""};
constexpr AsciiChars HOST_CHARS{true, true, "-.:"};
constexpr AsciiChars CREDENTIALS_CHARS{true, true, "+/ ="};
constexpr AsciiChars TOKEN_CHARS{true, true, "-"};
constexpr AsciiChars ENTITY_TAG_CHARS{false, true, "\"-"};

// ---------------------------------------------------------------- the map of well-known names

struct NamedCheck {
  std::string_view name;  // lower case
  ValueCheck check;
};

// HEADER_VALUE_CHECKS: constant data, so there is nothing to build before the first lookup.
constexpr NamedCheck HEADER_VALUE_CHECKS[] = {
    {"accept-language", is_weighted_token_list},
    {"content-language", is_weighted_token_list},
    {"accept-encoding", is_weighted_token_list},
    {"content-encoding", is_weighted_token_list},
    {"if-modified-since", is_http_date},
    {"if-unmodified-since", is_http_date},
    {"content-type", is_media_type},
    {"content-length", is_decimal_digits},
    {"origin", is_http_origin},
    {"host", is_host_text},
    {"accept", is_media_range_list},
    {"authorization", is_credentials_text},
    {"if-none-match", is_weak_entity_tag},
    {"pragma", is_token_text},
    {"connection", is_token_text},
};

}  // namespace

bool is_safe_common_value(std::string_view v) {
  // SAFE_HEADER_VALUES, by length: the length selects at most three candidates.
  switch (v.size()) {
    case 1:
      return v == "0";
    case 3:
      return v == "*/*" || v == "443";
    case 5:
      return v == "https" || v == "close";
    case 8:
      return v == "text/xml";
    case 9:
      return v == "max-age=0" || v == "text/json";
    case 10:
      return v == "Keep-Alive" || v == "keep-alive" || v == "$Version=1";
    case 12:
      return v == "gzip,deflate";
    case 13:
      return v == "gzip, deflate";
    case 15:
      return v == "application/xml";
    case 17:
      return v == "gzip, deflate, br";
    case 19:
      return v == "gzip, deflate, sdch";
    case 33:
      return v == "application/x-www-form-urlencoded";
    default:
      return false;
  }
}

bool is_weighted_token_list(std::string_view value) { return WEIGHTED_TOKEN_LIST.run(value); }

bool is_media_range_list(std::string_view value) { return MEDIA_RANGE_LIST.run(value); }

bool is_media_type(std::string_view value) { return MEDIA_TYPE.run(value); }

// "Sun, 06 Nov 1994 08:49:37 GMT": leading spaces, the fixed form below, then a zone of exactly three
// letters with spaces anywhere around or between them. Day and month names are not checked.
bool is_http_date(std::string_view value) {
  constexpr std::string_view FORM = "aaa, 00 aaa 0000 00:00:00 ";  // a: a letter, 0: a digit
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  for (const char expected : FORM) {
    if (i == value.size()) return false;
    const char c = value[i++];
    const bool fits = expected == 'a'   ? text::is_ascii_letter(static_cast<unsigned char>(c))
                      : expected == '0' ? text::is_ascii_digit(static_cast<unsigned char>(c))
                                        : c == expected;
    if (!fits) return false;
  }
  int zone_letters = 0;
  for (; i < value.size(); ++i) {
    if (value[i] == ' ') continue;
    if (!text::is_ascii_letter(static_cast<unsigned char>(value[i])) || ++zone_letters > 3) return false;
  }
  return zone_letters == 3;
}

bool is_decimal_digits(std::string_view value) { return DECIMAL_DIGITS.all_of(value); }

bool is_host_text(std::string_view value) { return HOST_CHARS.all_of(value); }

bool is_credentials_text(std::string_view value) { return CREDENTIALS_CHARS.all_of(value); }

bool is_token_text(std::string_view value) { return TOKEN_CHARS.all_of(value); }

bool is_http_origin(std::string_view value) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
    if (value.starts_with(scheme)) return HOST_CHARS.all_of(value.substr(scheme.size()));
  return false;
}

// Only weak tags of digits and dashes (and "*"); strong tags are left to the rules.
bool is_weak_entity_tag(std::string_view value) {
  if (value == "*") return true;
  return value.size() >= 3 && value.starts_with("W/\"") && ENTITY_TAG_CHARS.all_of(value.substr(3));
}

ValueCheck check_for_header(std::string_view name) {
  for (const NamedCheck& entry : HEADER_VALUE_CHECKS)
    if (text::equals_ignoring_ascii_case(name, entry.name)) return entry.check;
  return nullptr;
}

}  // namespace header_checks

bool header_is_safe(std::string_view name, std::string_view value) {
  if (header_checks::is_safe_common_value(value)) return true;
  const header_checks::ValueCheck check = header_checks::check_for_header(name);
  return check != nullptr && check(value);
}

}  // namespace torvane
