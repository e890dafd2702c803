// quillmar scan: requests from files, evaluated in batches, reported as a table or JSON lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "requests.h"

namespace quillmar_cli {

struct ScanOptions {
  uint64_t rules = 1023;
  bool worth_watching = false;
  bool timing = false;           // grouped batches with per-rule timing
  std::optional<Format> format;  // none: decided per file from its first line
  bool jsonl = false;            // findings as JSON lines instead of a table
  bool has_fail_at = false;      // exit status 1 when a finding reaches fail_at
  double fail_at = 0;
  bool progress = true;             // a progress bar, when stderr is a terminal
  std::size_t batch_requests = 64;  // requests per batch
};

// Scans the files ("-" is standard input) and returns the exit status.
int run_scan(const std::vector<std::string>& files, const ScanOptions& options);

}  // namespace quillmar_cli
