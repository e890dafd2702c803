// The library as the command sees it: libquillmar.so.1 loaded at run time, and nothing but the
// exports of quillmar.h called through it. Each entry has the exact type of its declaration in the
// public header, so the compiler checks every call against the C contract.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar.h"

namespace quillmar_cli {

// clang-format off
#define QUILLMAR_CLI_EXPORTS(X) \
  X(free_eval_result) \
  X(free_batch_result) \
  X(free_check_query_sink_result) \
  X(last_error_message_length) \
  X(last_error_stack_length) \
  X(last_error_message) \
  X(init) \
  X(init_with_options) \
  X(evaluate_input) \
  X(evaluate_header_input) \
  X(evaluate_json) \
  X(evaluate_urlencoded) \
  X(evaluate_input_batch) \
  X(evaluate_grouped_batch) \
  X(check_sql_injection_query) \
  X(check_cmd_injection_query) \
  X(does_command_contain_dangerous_path) \
  X(get_index_of_chained_command) \
  X(is_method_tampering)
// clang-format on

struct Library {
#define QUILLMAR_CLI_MEMBER(name) decltype(&::name) name = nullptr;
  QUILLMAR_CLI_EXPORTS(QUILLMAR_CLI_MEMBER)
#undef QUILLMAR_CLI_MEMBER
};

// Loads the library: the given path, else $QUILLMAR_LIBRARY, else libquillmar.so.1 through the
// system loader (which also searches next to the command in a build tree, and the install tree's
// library directory). On failure returns false with a one-line reason.
bool load_library(const std::string& path, std::string& error);

const Library& lib();

// The calling thread's last failure, as "message" (the stack trace is dropped unless asked for).
std::string last_error(bool with_stack = false);

// The names of the rules and input types, as the library displays them.
struct RuleInfo {
  uint64_t bit;
  const char* name;
};
extern const RuleInfo RULES[10];
extern const char* const INPUT_TYPES[14];

const char* rule_name(uint64_t bit);
const char* input_type_name(uint64_t code);       // "?" outside 1..14
uint64_t input_type_code(std::string_view name);  // 0 when unknown

// Parses "all" or a comma-separated list of rule names into a mask; false with a reason otherwise.
bool parse_rules(std::string_view text, uint64_t& mask, std::string& error);

// The match texts packed into a CEvalResult's details.
std::vector<std::string> details_of(const CEvalResult& result);

}  // namespace quillmar_cli
