// The unsafe-file-upload rule: names of uploaded multipart parts that end in an executable or
// server-script extension, found by its signatures.
#pragma once

#include <span>

#include "core/evaluation/rules/rule.h"
#include "core/evaluation/rules/signatures.h"

namespace torvane::unsafe_file_upload {

struct UnsafeFileUploadConfig final : RuleConfig {
  explicit UnsafeFileUploadConfig(std::span<const StaticSignature> table) : signatures(table) {}
  CompiledSignatures signatures;
  std::size_t min_length = 3;
};

const Rule& rule();

// The 2 signatures, in table order.
std::span<const StaticSignature> signature_table();

}  // namespace torvane::unsafe_file_upload
