// The four semantic checks through their exports, on any text: each answers as its step-by-step
// definition does, and invalid UTF-8 is refused with the export's own message.
//
// Bytes: flags (bit 0: is_custom_code), then the text up to a NUL.
#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  const std::string text = in.text();
  // The text ends at the NUL that in.text() stopped at, so the exports see the same text as the
  // reference checks.
  const char* c = text.c_str();

  const bool dangerous = does_command_contain_dangerous_path(c);
  // Each export's error is taken right after its call, so each message is tied to the call that
  // left it.
  const std::string dangerous_error = fuzz::take_last_error();
  const int64_t chained = get_index_of_chained_command(c);
  const std::string chained_error = fuzz::take_last_error();
  const bool bypass = does_file_path_bypass_security(c, flags);
  const std::string bypass_error = fuzz::take_last_error();
  const bool tampering = is_method_tampering(c);
  const std::string tampering_error = fuzz::take_last_error();

  if (!fuzz::valid_utf8(text)) {
    // On invalid UTF-8 every export gives its failure answer, false or -1, and its message names
    // its own argument.
    fuzz::check(!dangerous && chained == -1 && !bypass && !tampering, "invalid UTF-8 answered");
    fuzz::check(dangerous_error.starts_with("Failed to convert cmd_text string: ") &&
                    chained_error.starts_with("Failed to convert cmd_text string: ") &&
                    bypass_error.starts_with("Failed to convert path_text string: ") &&
                    tampering_error.starts_with("Failed to convert method string: "),
                "semantic check failure messages");
    return 0;
  }
  // On valid text no export may leave an error.
  fuzz::check((dangerous_error + chained_error + bypass_error + tampering_error).empty(), "a semantic check failed");
  namespace reference = fuzz::reference;
  fuzz::check(dangerous == reference::contains_dangerous_path(text), "dangerous path");
  const auto expected_chain = reference::index_of_chaining(text);
  // A reference answer of nothing stands for -1.
  fuzz::check(chained == (expected_chain ? static_cast<int64_t>(*expected_chain) : -1), "chained command");
  // The reference gets bit 0 of the flags as its custom-code flag.
  fuzz::check(bypass == reference::is_dangerous_path(text, (flags & 1) != 0), "file path bypass");
  fuzz::check(tampering == reference::is_method_tampering(text), "method tampering");
  return 0;
}
