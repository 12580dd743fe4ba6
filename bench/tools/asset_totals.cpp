// Prints the embedded asset table's totals as JSON: entries, compressed and uncompressed bytes.
#include <cstdio>

#include "core/assets/asset_table.hpp"

int main() {
  std::size_t compressed = 0;
  std::size_t uncompressed = 0;
  std::size_t count = 0;
  for (const vorn::EmbeddedAsset& asset : vorn::embedded_assets()) {
    ++count;
    compressed += asset.brotli.size();
    uncompressed += asset.size;
  }
  std::printf("{\"assets\": %zu, \"compressed\": %zu, \"uncompressed\": %zu}\n", count, compressed,
              uncompressed);
  return 0;
}
