/*
 * Loads the shared library at run time with dlopen and resolves every export listed in
 * QUILLMAR_CLI_EXPORTS into one file-local Library table, which lib() hands out. load_library must
 * succeed before any call through lib(), because the entries stay null until then. Helpers around
 * it read the calling thread's last library failure. Others translate between rule names and mask
 * bits, and between input type names and their codes 1 to 14. details_of unpacks the NUL-separated
 * match texts of a CEvalResult.
 */
#include "library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "text.h"

namespace quillmar_cli {
namespace {

// The one table of resolved exports; all entries start null and are filled only by load_library.
Library LIBRARY;

// Keeps only the text before the first newline, so a loader message spanning several lines still
// gives a one-line reason.
std::string first_line(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

const RuleInfo RULES[10] = {{1, "unsafe-file-upload"},   {2, "path-traversal"},   {4, "reflected-xss"},
                            {8, "sql-injection"},        {16, "cmd-injection"},   {32, "nosql-injection-mongo"},
                            {64, "bot-blocker"},         {128, "ssjs-injection"}, {256, "method-tampering"},
                            {512, "prototype-pollution"}};

const char* const INPUT_TYPES[14] = {"CookieName",   "CookieValue",   "HeaderKey",    "HeaderValue",    "JsonKey",
                                     "JsonValue",    "Method",        "ParameterKey", "ParameterValue", "UriPath",
                                     "UrlParameter", "MultipartName", "XmlValue",     "RawBody"};

bool load_library(const std::string& path, std::string& error) {
  std::string chosen = path;
  // An empty path means none was given; an empty environment variable likewise counts as unset.
  if (chosen.empty()) {
    const char* env = std::getenv("QUILLMAR_LIBRARY");
    if (env != nullptr && *env != '\0') chosen = env;
  }
  const std::string name = chosen.empty() ? std::string("libquillmar.so.1") : chosen;
  // RTLD_NOW resolves all symbols at load time, so a library with an unresolvable dependency fails
  // here rather than at its first call; RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, in which case the reason names the file; the hint about --library
    // is added only when the default name was searched.
    const char* reason = dlerror();
    error = "cannot load the quillmar library: " + escape(first_line(reason ? reason : name + ": unknown error")) +
            (chosen.empty() ? " (give its path with --library or QUILLMAR_LIBRARY)" : "");
    return false;
  }
// Each expansion casts dlsym's result to the exact pointer type of the export's declaration; the
// first missing export stops the load with its name, and entries resolved before it stay filled.
#define QUILLMAR_CLI_RESOLVE(export_name)                                                        \
  LIBRARY.export_name = reinterpret_cast<decltype(&::export_name)>(dlsym(handle, #export_name)); \
  if (LIBRARY.export_name == nullptr) {                                                          \
    error = "the library " + escape(name) + " lacks the export " #export_name;                   \
    return false;                                                                                \
  }
  QUILLMAR_CLI_EXPORTS(QUILLMAR_CLI_RESOLVE)
#undef QUILLMAR_CLI_RESOLVE
  return true;
}

const Library& lib() { return LIBRARY; }

std::string last_error(bool with_stack) {
  // Both lengths are read first so the buffers can be sized; a message length of zero or less
  // means no failure is recorded.
  const int32_t message_length = LIBRARY.last_error_message_length();
  const int32_t stack_length = LIBRARY.last_error_stack_length();
  if (message_length <= 0) return "unknown failure (no error recorded)";
  std::string message(static_cast<std::size_t>(message_length), '\0');
  // The stack buffer gets at least one byte so a real pointer and size are passed even when there
  // is no stack.
  std::string stack(static_cast<std::size_t>(stack_length > 0 ? stack_length : 1), '\0');
  const int32_t written =
      LIBRARY.last_error_message(message.data(), message_length, stack.data(), static_cast<int32_t>(stack.size()));
  if (written < 0) return "unreadable failure";
  message.resize(static_cast<std::size_t>(written));
  if (!with_stack) return message;
  // The stack is cut at its first NUL, since only the message's length comes back from the call.
  stack.resize(std::strlen(stack.c_str()));
  return message + "\n" + stack;
}

const char* rule_name(uint64_t bit) {
  // Only a single bit exactly equal to an entry matches: 4 gives "reflected-xss", while a combined
  // mask such as 6 gives "invalid-rule".
  for (const RuleInfo& rule : RULES)
    if (rule.bit == bit) return rule.name;
  return "invalid-rule";
}

// Codes are 1-based, so 1 is CookieName and 14 is RawBody.
const char* input_type_name(uint64_t code) { return code >= 1 && code <= 14 ? INPUT_TYPES[code - 1] : "?"; }

uint64_t input_type_code(std::string_view name) {
  // The match ignores case and returns the index plus one, so 0 can mean unknown: "urlparameter"
  // gives 11.
  for (uint64_t i = 0; i < 14; ++i)
    if (iequals(name, INPUT_TYPES[i])) return i + 1;
  return 0;
}

bool parse_rules(std::string_view text, uint64_t& mask, std::string& error) {
  mask = 0;
  // Empty pieces, as in "a,,b" or with a trailing comma, are skipped.
  for (std::string_view piece : split(text, ',')) {
    piece = trim(piece);
    if (piece.empty()) continue;
    if (iequals(piece, "all")) {
      // 1023 is the union of all ten rule bits, 1 through 512.
      mask |= 1023;
      continue;
    }
    bool known = false;
    for (const RuleInfo& rule : RULES) {
      if (iequals(piece, rule.name)) {
        mask |= rule.bit;
        known = true;
      }
    }
    if (!known) {
      error = "unknown rule '" + escape(piece) + "' (see 'quillmar rules')";
      return false;
    }
  }
  // A list that names nothing, such as "" or ",", is refused.
  if (mask == 0) {
    error = "no rule selected";
    return false;
  }
  return true;
}

std::vector<std::string> details_of(const CEvalResult& result) {
  std::vector<std::string> texts;
  const std::size_t size = sizeof result.details;
  // details is a fixed-size array of NUL-terminated texts packed end to end, and an empty text
  // ends the list. strnlen keeps the last text within the array even without a terminator:
  // "ab\0c\0\0" gives "ab" and "c".
  for (std::size_t i = 0; i < size && result.details[i] != '\0';) {
    const std::size_t length = strnlen(result.details + i, size - i);
    texts.emplace_back(result.details + i, length);
    i += length + 1;
  }
  return texts;
}

}  // namespace quillmar_cli
