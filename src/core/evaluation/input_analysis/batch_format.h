// The batch buffers on the wire: verification of request buffers before any field is read, and the
// pieces of result buffers both batch paths write.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "batch_generated.h"

namespace torvane::batch_format {

// The verified root of a request buffer. A buffer that is not a well-formed request fails with one
// Failure, "Invalid batch buffer: " and the fault: what is wrong, the bytes concerned and the trail of
// fields leading there (for example "invalid UTF-8 (...) at bytes 40..46 in
// BatchRequest.input_values[2]"). Checked, in this order: the size the verifier can take; the
// structure, by the standard FlatBuffers verifier (nesting depth 64, 1,000,000 tables); then our
// walk over every field in slot order, which names the verifier's fault if there is one and adds
// what the verifier leaves out: the alignment of 64-bit vector elements and the apparent size (every
// reference counted) against 2^31 bytes, then the UTF-8 of every string.
const quillmar::batch::BatchRequest& verify_batch_request(std::span<const std::uint8_t> bytes);
const quillmar::batch::GroupedBatchRequest& verify_grouped_batch_request(std::span<const std::uint8_t> bytes);

// The same walk over a whole buffer of any table of the schema, without the standard verifier in
// front: the fault's description, or an empty text for a well-formed buffer. Tests read result
// buffers with it.
std::string describe_fault(std::span<const std::uint8_t> bytes, std::string_view root_name,
                           const flatbuffers::TypeTable* root_type);

// Element i of a verified vector of 64-bit values (read without assuming the caller's buffer is
// aligned in memory).
inline std::uint64_t element(const flatbuffers::Vector<std::uint64_t>& vector, flatbuffers::uoffset_t i) {
  return flatbuffers::ReadScalar<std::uint64_t>(vector.Data() + sizeof(std::uint64_t) * i);
}

inline std::string_view text_of(const flatbuffers::String* string) { return {string->c_str(), string->size()}; }

using Details = flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>;

// A result's match texts: the strings first, then the vector of their offsets. Fails with "Batch
// result too large" before the result buffer would outgrow what a FlatBuffers buffer can address.
Details write_details(flatbuffers::FlatBufferBuilder& builder, std::span<const std::string_view> texts);

// Fails like write_details when `bytes` more would not fit.
void ensure_room(const flatbuffers::FlatBufferBuilder& builder, std::size_t bytes);

// The finished buffer, inside the builder.
inline std::span<const std::uint8_t> finished(const flatbuffers::FlatBufferBuilder& builder) {
  return {builder.GetBufferPointer(), builder.GetSize()};
}

}  // namespace torvane::batch_format
