// libFuzzer target for answering requests of the application origin. Every address, taken whole
// and as a path under the origin, must be answered with a listed asset, the start page or the 500
// answer, and no answer may carry bytes that are not the decompressed value of a table entry
// (UTF-8-repaired when an ".html" name answered). A second table whose index.html is damaged
// reaches the 500 answer. Along the way the UTF-8 repair, the content type rules and the Brotli
// decoder get the raw input as well.

#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset_response.hpp"
#include "core/assets/asset_table.hpp"
#include "core/assets/brotli_decompress.hpp"
#include "core/assets/content_type.hpp"
#include "core/assets/utf8_repair.hpp"

namespace {

constexpr std::string_view kOrigin = "vorn-app://localhost";
constexpr std::string_view kNotFoundPrefix = "asset not found: ";

std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    std::abort();
  }
  out.resize(size);
  return out;
}

bool is_valid_utf8(std::string_view text) { return vorn::repair_utf8(text) == text; }

const std::set<std::string_view> kContentTypes = {
    "text/html",     "text/javascript", "text/css",          "application/json",
    "image/svg+xml", "text/plain",      "text/x-shellscript"};

// A small page folder with a damaged entry, an HTML page and a script that are not valid UTF-8,
// and a folder with an index page. `bodies` holds every body a 200 answer may carry: the value
// itself, or its repair for keys that end in ".html" (only an ".html" name can find those).
struct Fixture {
  std::map<std::string, std::vector<std::uint8_t>> values;
  std::map<std::string, std::size_t> sizes;
  std::vector<vorn::EmbeddedAsset> entries;
  std::set<std::string> bodies;
  std::string start_page;

  explicit Fixture(bool damaged_start_page) {
    const std::map<std::string, std::string> pages = {
        {"/index.html", "<!DOCTYPE html><title>start</title>"},
        {"/login.html", "<!DOCTYPE html><title>login</title>"},
        {"/app.js", "console.log('app');"},
        {"/raw.js", "// caf\xE9\xFF\n"},
        {"/serve.py", "#!/usr/bin/env python3\n"},
        {"/examples/README.md", "# Examples\n"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/bad.html", "<p>caf\xE9</p>"},
    };
    for (const auto& [key, body] : pages) {
      values[key] = compress(body);
      sizes[key] = body.size();
      bodies.insert(key.ends_with(".html") ? vorn::repair_utf8(body) : body);
    }
    start_page = pages.at("/index.html");
    values["/docs"] = {0x1b, 0xff, 0x00};
    if (damaged_start_page) {
      values["/index.html"] = {0x1b, 0xff, 0x00};
      bodies.erase(start_page);
    }
    for (const auto& [key, bytes] : values) entries.push_back({key, bytes, sizes[key]});
  }
};

void check_answer(const Fixture& fixture, const vorn::HttpResponse& response,
                  bool start_page_damaged) {
  if (response.headers.size() != 2 || response.headers[0].first != "Content-Type" ||
      response.headers[1].first != "Access-Control-Allow-Origin" ||
      response.headers[1].second != kOrigin) {
    std::abort();
  }
  const std::string& content_type = response.headers[0].second;
  if (response.status == 200) {
    if (!fixture.bodies.contains(response.body)) std::abort();
    if (!kContentTypes.contains(content_type)) std::abort();
    if (response.body == fixture.start_page && content_type != "text/html") std::abort();
    return;
  }
  // Only a damaged start page may leave an address unanswered.
  if (!start_page_damaged || response.status != 500 || content_type != "text/plain" ||
      !response.body.starts_with(kNotFoundPrefix) ||
      !is_valid_utf8(std::string_view(response.body).substr(kNotFoundPrefix.size()))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture kFixture(false);
  static const vorn::AssetTable kTable(kFixture.entries);
  static const Fixture kDamagedFixture(true);
  static const vorn::AssetTable kDamagedTable(kDamagedFixture.entries);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const std::string& url : {std::string(input), std::string(kOrigin) + std::string(input)}) {
    check_answer(kFixture, vorn::answer_asset_request(kTable, url, kOrigin), false);
    check_answer(kDamagedFixture, vorn::answer_asset_request(kDamagedTable, url, kOrigin), true);
  }

  const std::string repaired = vorn::repair_utf8(input);
  if (!is_valid_utf8(repaired)) std::abort();
  if (is_valid_utf8(input) && repaired != input) std::abort();

  if (!kContentTypes.contains(vorn::content_type_for(input, input))) std::abort();
  (void)vorn::brotli_decompress({data, size}, size * 4);
  return 0;
}
