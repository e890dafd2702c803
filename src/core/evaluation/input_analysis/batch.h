// Plain batch evaluation: a BatchRequest buffer in, a BatchResult buffer out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "batch_generated.h"

namespace torvane {

// Evaluates every input of the request against its selected rules and writes the findings into the
// builder, which the caller has reset. Gives the finished BatchResult (inside the builder), or nothing
// when no input produced a finding. Any failure (a buffer that fails verification, a missing vector,
// an invalid rule mask or input type) ends the whole call.
std::optional<std::span<const std::uint8_t>> evaluate_input_batch(flatbuffers::FlatBufferBuilder& builder,
                                                                  std::span<const std::uint8_t> request);

}  // namespace torvane
