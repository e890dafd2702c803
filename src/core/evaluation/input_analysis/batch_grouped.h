// Grouped batch evaluation: inputs grouped by input type (header groups as name/value pairs), with
// optional per-rule timing. A GroupedBatchRequest buffer in, a GroupedBatchResult buffer out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "batch_generated.h"

namespace torvane {

// Evaluates every input of every group against the selected rules, gathers the findings (and, when
// timing is asked for, one timing record per input and selected rule) and only then writes them into
// the builder, which the caller has reset. Gives the finished GroupedBatchResult (inside the builder),
// or nothing when there is no finding and no timing. Any failure ends the whole call.
std::optional<std::span<const std::uint8_t>> evaluate_grouped_batch(flatbuffers::FlatBufferBuilder& builder,
                                                                    std::span<const std::uint8_t> request);

}  // namespace torvane
