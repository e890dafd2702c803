// quillmar: evaluates sample request inputs through the library's C interface and prints the findings.
//
// Input: a tab-separated file, one input per line: input type name, rule mask, value.
// Lines starting with '#' and blank lines are skipped.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quillmar.h"

namespace {

// The code sent to the library is a name's position here plus one (CookieName is 1, RawBody 14),
// so reordering changes every code; an unknown name gives 0.
constexpr std::array<const char*, 14> INPUT_TYPES = {
    "CookieName", "CookieValue",    "HeaderKey", "HeaderValue",  "JsonKey",       "JsonValue", "Method",
    "ParameterKey", "ParameterValue", "UriPath", "UrlParameter", "MultipartName", "XmlValue",  "RawBody"};

// Rule i is reported as bit 1 << i: sql-injection, fourth here, is 8.
constexpr std::array<const char*, 10> RULES = {
    "unsafe-file-upload", "path-traversal", "reflected-xss", "sql-injection", "cmd-injection",
    "nosql-injection-mongo", "bot-blocker", "ssjs-injection", "method-tampering", "prototype-pollution"};

uint64_t input_type_code(const std::string& name) {
  for (std::size_t i = 0; i < INPUT_TYPES.size(); ++i)
    if (name == INPUT_TYPES[i]) return i + 1;
  return 0;
}

// Only a single-bit value names a rule; a combination such as 3 gives "invalid-rule".
const char* rule_name(int64_t rule) {
  for (std::size_t i = 0; i < RULES.size(); ++i)
    if (rule == (int64_t{1} << i)) return RULES[i];
  return "invalid-rule";
}

std::string last_error() {
  const int32_t message_length = last_error_message_length();
  const int32_t stack_length = last_error_stack_length();
  // A length of zero or less means there is no message to read, so the library is not asked for
  // one.
  if (message_length <= 0) return "unknown failure";
  // The stack buffer gets one extra byte; the stack text is fetched together with the message but
  // never returned.
  std::vector<char> message(static_cast<std::size_t>(message_length)), stack(static_cast<std::size_t>(stack_length + 1));
  if (last_error_message(message.data(), message_length, stack.data(), stack_length + 1) < 0) return "unreadable failure";
  return message.data();
}

std::string details_of(const CEvalResult& result) {
  std::string out;
  // details holds NUL-terminated texts back to back, ended by an empty text or by the array's end:
  // "a\0bc\0\0" becomes "a,bc".
  for (std::size_t i = 0; i < sizeof result.details && result.details[i] != '\0';) {
    const std::string text(result.details + i);
    out += (out.empty() ? "" : ",") + text;
    i += text.size() + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REQUESTS.tsv\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  if (init() != 0) {
    std::fprintf(stderr, "init failed: %s\n", last_error().c_str());
    return 1;
  }
  std::string line;
  int inputs = 0, findings = 0, failures = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string type, mask, value;
    // Missing fields stay empty; an empty or unknown type name then becomes code 0.
    std::getline(fields, type, '\t');
    std::getline(fields, mask, '\t');
    std::getline(fields, value);
    ++inputs;
    uint64_t count = 0;
    CEvalResult* results = nullptr;
    // The mask is parsed with base 0, so "8", "0x8" and "010" all select the same rule; text that
    // is no number gives 0.
    if (evaluate_input(value.c_str(), input_type_code(type), std::strtoull(mask.c_str(), nullptr, 0), false, &count,
                       &results) != 0) {
      ++failures;
      // %-40.40s pads or cuts the value to exactly 40 characters so the result column stays
      // aligned.
      std::printf("%-14s %-40.40s  failed: %s\n", type.c_str(), value.c_str(), last_error().c_str());
      continue;
    }
    if (count == 0) std::printf("%-14s %-40.40s  -\n", type.c_str(), value.c_str());
    for (uint64_t i = 0; i < count; ++i) {
      ++findings;
      std::printf("%-14s %-40.40s  %s score %g [%s]\n", type.c_str(), value.c_str(), rule_name(results[i].rule),
                  results[i].score, details_of(results[i]).c_str());
    }
    free_eval_result(results);
  }
  std::printf("%d inputs, %d findings, %d failures\n", inputs, findings, failures);
  // Any failed input makes the exit status 1; usage and file errors use 2.
  return failures == 0 ? 0 : 1;
}
