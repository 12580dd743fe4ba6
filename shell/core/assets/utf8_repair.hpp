#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Returns the bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD, one replacement
// per maximal subpart (the practice of the Unicode Standard and the WHATWG Encoding Standard).
// Valid input, including NUL bytes, comes back unchanged.
std::string repair_utf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (so repair_utf8 would return it unchanged).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vorn
