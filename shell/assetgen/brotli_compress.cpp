/*
 * Compresses the whole input in one call, into a buffer sized for the worst case and then cut to
 * the real length.
 */
#include "brotli_compress.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace vorn::assetgen {

std::vector<std::uint8_t> brotli_compress(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) {
    throw std::runtime_error("input too large to compress");
  }
  std::vector<std::uint8_t> compressed(size);
  // `size` goes in as the buffer's capacity and comes back as the number of bytes written.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, compressed.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  compressed.resize(size);
  return compressed;
}

}  // namespace vorn::assetgen
