// Memory and size exports: blocks from the process heap, released by the caller.
#include <cstdlib>

#include "quillmar.h"

static_assert(sizeof(CEvalResult) == 88, "CEvalResult is an 88-byte packed record");
static_assert(sizeof(SqliSinkResult) == 32, "the sink result is a 32-byte record");

extern "C" {

uint8_t* _allocate(uint32_t size) { return static_cast<uint8_t*>(std::malloc(size)); }

void _deallocate(uint8_t* pointer) { std::free(pointer); }

uint64_t get_cevalresult_size(void) { return sizeof(CEvalResult); }

int32_t free_eval_result(CEvalResult* results) {
  std::free(results);
  return 0;
}

int32_t free_batch_result(uint8_t* buffer) {
  std::free(buffer);
  return 0;
}

int32_t free_check_query_sink_result(SqliSinkResult* result) {
  std::free(result);
  return 0;
}

}  // extern "C"
