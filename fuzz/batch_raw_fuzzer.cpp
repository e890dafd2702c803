// Both batch exports with any bytes, at any alignment: a buffer is either refused with a failure
// (out-parameters untouched) or answered with a well-formed result whose indices name real inputs.
//
// Bytes: the offset (mod 8) at which the request is placed in memory, then the request.
#include <cstdlib>
#include <vector>

#include "core/evaluation/input_analysis/batch_format.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace quillmar::batch;

// Prefixes of every failure message either export may leave here; expect_known_failure aborts on
// any other message.
const std::vector<std::string_view> FAILURES = {
    "Invalid batch buffer: ",     "Missing required batch field", "assertion failed: idx < self.len()",
    "Cannot convert input type!", "Invalid rules specified",      "invalid input type"};

// Consumes the last error, so the next export call starts with none recorded; an empty message
// matches no prefix and aborts.
void expect_known_failure() {
  const std::string message = fuzz::take_last_error();
  for (const std::string_view known : FAILURES)
    if (message.starts_with(known)) return;
  fuzz::fail("unknown batch failure", message);
}

// Gives the result root only for a successful call with a nonempty buffer that describe_fault
// accepts against the root name and type table; otherwise null, after checking that a failure left
// the caller's sentinels -7 and 8 in place and a known message.
template <typename Result>
const Result* result_of(int32_t status, int32_t out_size, uint8_t* out_buffer, const char* root_name,
                        const flatbuffers::TypeTable* type) {
  if (status != 0) {
    fuzz::check(out_size == -7 && out_buffer == reinterpret_cast<uint8_t*>(8), "out-parameters written on failure");
    expect_known_failure();
    return nullptr;
  }
  fuzz::expect_no_failure();
  // Size 0 must come with a null buffer, and a nonzero size with a non-null one.
  fuzz::check((out_size == 0) == (out_buffer == nullptr), "size and buffer disagree");
  if (out_buffer == nullptr) return nullptr;
  const std::span<const std::uint8_t> bytes(out_buffer, static_cast<std::size_t>(out_size));
  // The buffer is verified before GetRoot, so the caller's index reads only follow checked
  // offsets.
  fuzz::check(torvane::batch_format::describe_fault(bytes, root_name, type).empty(), "malformed result buffer");
  return flatbuffers::GetRoot<Result>(out_buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the misalignment: a byte of 13 places the request 5 bytes into storage.
  const std::size_t offset = data[0] % 8;
  // Room for the request after the offset, plus 8 spare bytes; for 10 input bytes at offset 5 that
  // is 9 + 5 + 8 = 22.
  std::vector<std::uint8_t> storage(size - 1 + offset + 8);
  std::uint8_t* request = storage.data() + offset;
  std::memcpy(request, data + 1, size - 1);
  const auto request_size = static_cast<uint32_t>(size - 1);
  // The fuzzer's own reads of an accepted request go through an aligned copy.
  std::vector<std::uint64_t> aligned((size + 7) / 8);
  std::memcpy(aligned.data(), data + 1, size - 1);

  int32_t out_size = -7;
  // These are sentinels that result_of expects unchanged after a failure; the address 8 is only
  // compared, never dereferenced.
  uint8_t* out_buffer = reinterpret_cast<uint8_t*>(8);
  int32_t status = evaluate_input_batch(request, request_size, &out_size, &out_buffer);
  if (request_size == 0) {
    fuzz::check(status == -1, "empty buffer accepted");
    expect_known_failure();
  } else if (const auto* result =
                 result_of<BatchResult>(status, out_size, out_buffer, "BatchResult", BatchResultTypeTable())) {
    // Read from the aligned copy; each result's input_index must fall inside the request's
    // input_values.
    const auto* values = flatbuffers::GetRoot<BatchRequest>(aligned.data())->input_values();
    for (const BatchEvalResult* r : *result->results())
      fuzz::check(r->input_index() < values->size(), "result of an input that does not exist");
    free_batch_result(out_buffer);
  }

  // Reset because the first call may have overwritten both out-parameters.
  out_size = -7;
  out_buffer = reinterpret_cast<uint8_t*>(8);
  status = evaluate_grouped_batch(request, request_size, &out_size, &out_buffer);
  if (request_size == 0) {
    fuzz::check(status == -1, "empty buffer accepted");
    expect_known_failure();
  } else if (const auto* result = result_of<GroupedBatchResult>(status, out_size, out_buffer, "GroupedBatchResult",
                                                                GroupedBatchResultTypeTable())) {
    const auto* groups = flatbuffers::GetRoot<GroupedBatchRequest>(aligned.data())->input_groups();
    // A grouped result may carry no results vector.
    if (result->results() != nullptr)
      for (const GroupedEvalResult* r : *result->results()) {
        fuzz::check(groups != nullptr && r->group_index() < groups->size(), "result of a group that does not exist");
        // check aborts on failure, so Get is reached only with an in-range group index.
        const auto* inputs = groups->Get(r->group_index())->inputs();
        fuzz::check(inputs != nullptr && r->input_index() < inputs->size(), "result of an input that does not exist");
      }
    free_batch_result(out_buffer);
  }
  return 0;
}
