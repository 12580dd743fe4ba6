#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/assets/brotli_decompress.hpp"

namespace vorn {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A body larger than the decoder's ring buffer, with little redundancy, so that it comes out in
// several chunks.
std::string large_body() {
  std::string body;
  std::uint32_t state = 12345;
  for (int i = 0; i < 3'000'000; ++i) {
    state = state * 1103515245u + 12345u;
    body.push_back(static_cast<char>(state >> 24));
  }
  return body;
}

TEST(AssetBrotliDecompress, RestoresTheOriginalBytes) {
  for (const std::string& body :
       {std::string(), std::string("<!DOCTYPE html>"), std::string("a\0b\xff", 4), large_body()}) {
    const auto restored = brotli_decompress(compress(body), body.size());
    ASSERT_TRUE(restored.has_value()) << body.size();
    EXPECT_EQ(*restored, body);
  }
}

TEST(AssetBrotliDecompress, RejectsDamagedStreamsAndOtherSizes) {
  const std::string body = std::string(5000, 'x') + "tail of the stream";
  const std::vector<std::uint8_t> good = compress(body);
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    std::vector<std::uint8_t> stream;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {{}, 0},  // no stream at all
      {truncated, body.size()},
      {trailing, body.size()},              // bytes after the end of the stream
      {{'<', 'h', 't', 'm', 'l', '>'}, 6},  // not compressed
      {{0xff, 0xff, 0xff, 0xff}, 4},
      {good, body.size() - 1},  // the stream holds more than the recorded size
      {good, body.size() + 1},  // or less
      {good, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(brotli_decompress(c.stream, c.size).has_value())
        << c.stream.size() << " bytes, size " << c.size;
  }
}

}  // namespace
}  // namespace vorn
