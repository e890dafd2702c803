/*
 * Turns an optional sink result into the one-line text the log lines show.
 */
#include "core/evaluation/rules/token_boundaries.h"

#include <fmt/format.h>

namespace torvane {

std::string debug_form(const std::optional<SinkResult>& result, std::string_view record_name) {
  if (!result) return "None";
  // Doubled braces print literal braces, e.g. "Some(R { start_index: 25, end_index: 33, ... })".
  return fmt::format(
      "Some({} {{ start_index: {}, end_index: {}, boundary_overrun_index: {}, input_boundary_index: {} }})",
      record_name, result->start_index, result->end_index, result->boundary_overrun_index,
      result->input_boundary_index);
}

}  // namespace torvane
