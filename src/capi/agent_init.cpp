// init, init_with_options, change_log_settings.
#include "capi/guard.h"
#include "core/agent_config/definitions.h"
#include "quillmar.h"

extern "C" {

int32_t init(void) {
  return quillmar_c::guarded("", "", int32_t{-1}, [] {
    torvane::rule_configs();
    return int32_t{0};
  });
}

}  // extern "C"
