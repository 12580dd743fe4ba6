// Answering the web view's requests for embedded assets, per asset, against plain Brotli
// decompression of the same bytes into a fresh buffer of the known size: the floor that any
// answer has to pay.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <memory>
#include <string>

#include "core/assets/asset_response.hpp"
#include "core/assets/asset_table.hpp"
#include "core/url/app_origin.hpp"

namespace {

// The URL comes by value because the benchmark runs after main's registration loop has ended, when
// that loop's own strings are gone.
void answer_request(benchmark::State& state, const vorn::AssetTable* table, std::string url,
                    std::size_t output_size) {
  for (auto _ : state) {
    vorn::HttpResponse response = vorn::answer_asset_request(*table, url, vorn::kAppOrigin);
    benchmark::DoNotOptimize(response.body.data());
  }
  // Counts uncompressed bytes, as decompress_only does, so the two rates compare directly: 1000
  // iterations over a 2048-byte asset count as 2,048,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output_size));
}

void decompress_only(benchmark::State& state, const vorn::EmbeddedAsset* asset,
                     std::size_t output_size) {
  for (auto _ : state) {
    // Left uninitialised, so the timing includes the allocation but no zero-filling.
    auto body = std::make_unique_for_overwrite<std::uint8_t[]>(output_size);
    // The decoder reads the buffer's capacity from here and overwrites it with the decoded length,
    // so each iteration sets it anew.
    std::size_t size = output_size;
    if (BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &size, body.get()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("the asset does not decompress");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(body.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output_size));
}

}  // namespace

int main(int argc, char** argv) {
  // Must outlive the loop below: the registrations keep pointers that are followed once
  // RunSpecifiedBenchmarks runs.
  static const vorn::AssetTable kTable(vorn::embedded_assets());
  for (const vorn::EmbeddedAsset& asset : kTable.entries()) {
    const std::string key(asset.key);
    benchmark::RegisterBenchmark(("answer" + key).c_str(), answer_request, &kTable,
                                 std::string(vorn::kAppOrigin) + key, asset.size);
    benchmark::RegisterBenchmark(("brotli" + key).c_str(), decompress_only, &asset, asset.size);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
