// A small JSON reader for the committed golden data of the tests (values are trusted test data;
// malformed input fails the test with the offset).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/utf8.h"

namespace golden {

// Declared ahead so Array and Object can name Json. Json holds them only through shared_ptr, which
// lets the type contain itself.
struct Json;
using Array = std::vector<Json>;
using Object = std::map<std::string, Json, std::less<>>;

struct Json {
  // Integers are the only numbers. Arrays and objects sit behind shared_ptr, so copying a Json
  // shares the container rather than duplicating it.
  std::variant<std::nullptr_t, bool, std::int64_t, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
  // Each accessor uses std::get, which throws std::bad_variant_access when the value holds another
  // type, so a golden of the wrong shape fails the test.
  bool boolean() const { return std::get<bool>(v); }
  std::int64_t integer() const { return std::get<std::int64_t>(v); }
  const std::string& string() const { return std::get<std::string>(v); }
  const Array& array() const { return *std::get<std::shared_ptr<Array>>(v); }
  const Object& object() const { return *std::get<std::shared_ptr<Object>>(v); }
  bool has(std::string_view key) const { return object().find(key) != object().end(); }
  // Unlike std::map::operator[], this never inserts: a missing key throws a runtime_error naming
  // the key, so test with has() first when a key is optional.
  const Json& operator[](std::string_view key) const {
    const auto it = object().find(key);
    if (it == object().end()) throw std::runtime_error("missing key " + std::string(key));
    return it->second;
  }
};

// Recursive-descent parser over a borrowed string_view, so the text must outlive the Reader. i_ is
// the single cursor that every helper advances and that fail() reports.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Parses one value and then allows only whitespace, so "1 2" fails with trailing characters at
  // offset 2.
  Json document() {
    Json value = parse();
    skip_space();
    if (i_ != s_.size()) fail("trailing characters");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(i_));
  }
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Consumes word only if the text at the cursor starts with it. substr clamps at the end, so a
  // shorter tail just compares unequal.
  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  // Skips whitespace itself, so callers need not, then requires c at the cursor.
  void expect(char c) {
    skip_space();
    if (i_ >= s_.size() || s_[i_] != c) fail("unexpected character");
    ++i_;
  }

  // Picks the branch from the first non-space character. Anything that does not open an object,
  // array or string and is not a literal word is tried as an integer, which fails when no sign or
  // digit is there.
  Json parse() {
    skip_space();
    if (i_ >= s_.size()) fail("unexpected end");
    const char c = s_[i_];
    if (c == '{') return {parse_object()};
    if (c == '[') return {parse_array()};
    if (c == '"') return {parse_string()};
    if (take("null")) return {nullptr};
    if (take("true")) return {true};
    if (take("false")) return {false};
    return {parse_integer()};
  }

  std::shared_ptr<Object> parse_object() {
    auto object = std::make_shared<Object>();
    expect('{');
    skip_space();
    // The empty object is handled before the loop, because the loop requires a key after '{' or
    // ','. A trailing comma therefore fails with "expected a string".
    if (s_[i_] == '}') return ++i_, object;
    while (true) {
      skip_space();
      // A repeated key keeps its last value, since the assignment below overwrites the earlier
      // one.
      std::string key = parse_string();
      expect(':');
      (*object)[key] = parse();
      skip_space();
      if (s_[i_] == '}') return ++i_, object;
      expect(',');
    }
  }

  std::shared_ptr<Array> parse_array() {
    auto array = std::make_shared<Array>();
    expect('[');
    skip_space();
    // The empty array is handled here; "[1,]" fails because parse() then finds ']' where it tries
    // an integer.
    if (s_[i_] == ']') return ++i_, array;
    while (true) {
      array->push_back(parse());
      skip_space();
      if (s_[i_] == ']') return ++i_, array;
      expect(',');
    }
  }

  // Accepts an optional minus and decimal digits only, with no fraction or exponent. For "12.5",
  // parsing stops at the dot and the caller fails there. std::stoll throws std::out_of_range
  // beyond int64.
  std::int64_t parse_integer() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == start) fail("unexpected character");
    return std::stoll(std::string(s_.substr(start, i_ - start)));
  }

  // Reads exactly four characters at the cursor as a hexadecimal code unit, failing if fewer than
  // four remain.
  unsigned hex4() {
    if (i_ + 4 > s_.size()) fail("short \\u escape");
    const unsigned value = static_cast<unsigned>(std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16));
    i_ += 4;
    return value;
  }

  // The cursor must be on the opening quote. Unescaped bytes, including multi-byte UTF-8, are
  // copied unchanged, and only escapes are decoded.
  std::string parse_string() {
    if (s_[i_] != '"') fail("expected a string");
    ++i_;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          char32_t code = hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!take("\\u")) fail("lone surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          torvane::text::append_utf8(out, code);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Binary mode keeps the bytes as stored, with no newline translation; the corpus hash in the
// golden test is taken over these bytes. A file that cannot be opened throws.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline Json parse(std::string_view text) { return Reader(text).document(); }

// One value per line; lines are split at \n only.
inline std::vector<Json> parse_lines(std::string_view text) {
  std::vector<Json> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Empty lines, including the one after a final newline, are skipped. A trailing \r stays in
    // the line and is accepted as whitespace by document().
    if (end > start) values.push_back(parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return values;
}

}  // namespace golden
