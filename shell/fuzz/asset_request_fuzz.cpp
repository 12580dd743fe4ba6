// libFuzzer target for answering requests of the application origin. No address may crash it or
// produce anything but the start page, a listed asset or the 500 answer; along the way the UTF-8
// repair, the content type rules and the Brotli decoder get the raw input as well.

#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_response.hpp"
#include "core/asset_table.hpp"
#include "core/brotli_decompress.hpp"
#include "core/content_type.hpp"
#include "core/utf8_repair.hpp"

namespace {

constexpr std::string_view kOrigin = "vorn-app://localhost";

std::vector<std::uint8_t> Compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                             &size, out.data())) {
    std::abort();
  }
  out.resize(size);
  return out;
}

// A small page folder with a damaged entry and an HTML page that is not valid UTF-8.
struct Fixture {
  std::map<std::string, std::vector<std::uint8_t>> values;
  std::vector<vorn::EmbeddedAsset> entries;
  std::set<std::string> bodies;  // every body a 200 answer may carry

  Fixture() {
    const std::map<std::string, std::string> pages = {
        {"/index.html", "<!DOCTYPE html><title>start</title>"},
        {"/login.html", "<!DOCTYPE html><title>login</title>"},
        {"/app.js", "console.log('app');"},
        {"/serve.py", "#!/usr/bin/env python3\n"},
        {"/examples/README.md", "# Examples\n"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/bad.html", "<p>caf\xE9</p>"},
    };
    for (const auto& [key, body] : pages) {
      values[key] = Compress(body);
      bodies.insert(body);
      bodies.insert(vorn::repair_utf8(body));
    }
    values["/docs"] = {0x1b, 0xff, 0x00};
    for (const auto& [key, bytes] : values) entries.push_back({key, bytes});
  }
};

bool IsValidUtf8(std::string_view text) { return vorn::repair_utf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  static const vorn::AssetTable table(fixture.entries);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input both as a whole address and as a path under the origin.
  for (const std::string& url : {std::string(input), std::string(kOrigin) + std::string(input)}) {
    const vorn::HttpResponse response = vorn::answer_asset_request(table, url, kOrigin);
    if (response.headers.size() != 2 || response.headers[1].second != kOrigin) std::abort();
    if (response.status == 200) {
      if (!fixture.bodies.contains(response.body)) std::abort();
    } else if (response.status != 500 || !response.body.starts_with("asset not found: ")) {
      std::abort();
    }
  }

  const std::string repaired = vorn::repair_utf8(input);
  if (!IsValidUtf8(repaired)) std::abort();
  if (IsValidUtf8(input) && repaired != input) std::abort();

  (void)vorn::content_type_for(input, input);
  (void)vorn::brotli_decompress({data, size});
  return 0;
}
