// evaluate_input_batch and evaluate_grouped_batch: FlatBuffers request in, FlatBuffers result out.
//
// Each export keeps one result builder in the call's workspace (a slot per export): a call resets it
// and reuses its memory, as a builder per thread would, but without thread-local storage (calls may
// come from thread-exit hooks) and with as many builders as there are concurrent calls, not threads.
#include "core/evaluation/input_analysis/batch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/once.h"
#include "capi/guard.h"
#include "core/evaluation/input_analysis/batch_grouped.h"
#include "quillmar.h"

namespace {

constexpr std::string_view LOG_TARGET = "quillmar_c::input_tracing::batch";
constexpr std::size_t INITIAL_BUILDER_BYTES = 4096;

using Evaluation = std::optional<std::span<const std::uint8_t>> (*)(flatbuffers::FlatBufferBuilder&,
                                                                    std::span<const std::uint8_t>);

template <Evaluation>
std::size_t builder_slot() {
  static constinit torvane::Once<std::size_t> SLOT{[] { return new std::size_t(torvane::Workspace::new_slot()); }};
  return SLOT.get();
}

// The finished buffer as a heap block of exactly its size, or 0 and null when there is none.
void hand_over(std::optional<std::span<const std::uint8_t>> finished, int32_t* out_size, uint8_t** out_buffer) {
  if (!finished) {
    *out_size = 0;
    *out_buffer = nullptr;
    return;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(finished->size()));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, finished->data(), finished->size());
  *out_size = static_cast<int32_t>(finished->size());
  *out_buffer = block;
}

// The request where its values can be read in place: the caller's bytes when they start at an
// address aligned for the widest value of the schema (8 bytes), or else an aligned copy held in
// `copy`. Offsets inside a buffer are checked against its start, so a buffer that starts at an odd
// address would have every field misaligned in memory, however well-formed it is.
std::span<const std::uint8_t> aligned_request(const uint8_t* buffer, uint32_t buffer_size,
                                              std::unique_ptr<std::uint64_t[]>& copy) {
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(std::uint64_t) == 0) return {buffer, buffer_size};
  copy = std::make_unique_for_overwrite<std::uint64_t[]>((std::size_t{buffer_size} + 7) / 8);
  std::memcpy(copy.get(), buffer, buffer_size);
  return {reinterpret_cast<const std::uint8_t*>(copy.get()), buffer_size};
}

template <Evaluation evaluate>
int32_t evaluate_batch(std::string_view export_name, const uint8_t* buffer, uint32_t buffer_size, int32_t* out_size,
                       uint8_t** out_buffer) {
  return quillmar_c::guarded(export_name, LOG_TARGET, int32_t{-1}, [&] {
    quillmar_c::require(buffer != nullptr, "assertion failed: !buffer.is_null()");
    quillmar_c::require(buffer_size != 0, "assertion failed: buffer_size != 0");
    quillmar_c::require(out_size != nullptr, "assertion failed: !out_size.is_null()");
    quillmar_c::require(out_buffer != nullptr, "assertion failed: !out_buffer.is_null()");
    const torvane::WorkspaceLease workspace;
    auto& builder = workspace->get<flatbuffers::FlatBufferBuilder>(
        builder_slot<evaluate>(), [] { return flatbuffers::FlatBufferBuilder(INITIAL_BUILDER_BYTES); });
    builder.Clear();  // keeps its memory
    std::unique_ptr<std::uint64_t[]> copy;
    hand_over(evaluate(builder, aligned_request(buffer, buffer_size, copy)), out_size, out_buffer);
    return int32_t{0};
  });
}

}  // namespace

extern "C" {

int32_t evaluate_input_batch(const uint8_t* buffer, uint32_t buffer_size, int32_t* out_size, uint8_t** out_buffer) {
  return evaluate_batch<torvane::evaluate_input_batch>("evaluate_input_batch", buffer, buffer_size, out_size,
                                                       out_buffer);
}

int32_t evaluate_grouped_batch(const uint8_t* buffer, uint32_t buffer_size, int32_t* out_size, uint8_t** out_buffer) {
  return evaluate_batch<torvane::evaluate_grouped_batch>("evaluate_grouped_batch", buffer, buffer_size, out_size,
                                                         out_buffer);
}

}  // extern "C"
