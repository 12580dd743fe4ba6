#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::assetgen {

// Compresses with Brotli at its densest setting (quality 11, 16 MiB window). Throws
// std::runtime_error when the encoder fails.
std::vector<std::uint8_t> brotli_compress(std::string_view bytes);

}  // namespace vorn::assetgen
