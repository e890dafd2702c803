// The sink checks' result record, as the caller receives it: one process-heap block (or null for no
// result), released with free_check_query_sink_result.
#pragma once

#include <cstdlib>
#include <new>
#include <optional>

#include "core/evaluation/rules/token_boundaries.h"
#include "quillmar.h"

namespace quillmar_c {

inline SqliSinkResult* new_sink_record(const std::optional<torvane::SinkResult>& result) {
  if (!result) return nullptr;
  auto* record = static_cast<SqliSinkResult*>(std::malloc(sizeof(SqliSinkResult)));
  if (record == nullptr) throw std::bad_alloc();
  *record = SqliSinkResult{result->start_index, result->end_index, result->boundary_overrun_index,
                           result->input_boundary_index};
  return record;
}

}  // namespace quillmar_c
