// Whether an input carries encoded binary content (base64 blobs, data URIs, hex dumps, heavy
// percent-encoding) that the attack rules should not scan.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvane {

bool is_binary_data(std::string_view s, std::uint16_t classes);

}  // namespace torvane
