// Path normalization on any UTF-8 text (NULs included): the same as its step-by-step definition.
#include "core/evaluation/rules/path_traversal/semantic_file_security_bypass.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  // Both normalizations decode the text into characters, so only valid UTF-8 is compared.
  if (!fuzz::valid_utf8(path)) return 0;
  const std::optional<std::string> normalized = torvane::path_traversal::normalize_path(path);
  const std::optional<std::string> expected = fuzz::reference::normalize_path(path);
  // Both must fail on the same inputs, and where they succeed they must give the same string.
  fuzz::check(normalized.has_value() == expected.has_value(), "normalization fails differently");
  if (normalized) fuzz::check(*normalized == *expected, "normalized differently", *normalized + " vs " + *expected);
  // The bypass answer is compared with and without the custom-code flag, since normalization takes
  // part only when the flag is set.
  for (const bool custom : {false, true})
    fuzz::check(
        torvane::path_traversal::is_dangerous_path(path, custom) == fuzz::reference::is_dangerous_path(path, custom),
        "bypass answer");
  return 0;
}
