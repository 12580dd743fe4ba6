#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn {

// Decompresses one complete Brotli stream. Returns nullopt when the input is damaged: malformed,
// truncated, empty, or followed by bytes after the end of the stream.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace vorn
