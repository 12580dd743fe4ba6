#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn {

// Decompresses one complete Brotli stream that must come out at exactly `size` bytes, straight
// into the returned string. Returns nullopt when the input is damaged (malformed, truncated,
// empty, or followed by bytes after the end of the stream) or comes out at another size.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t size);

}  // namespace vorn
