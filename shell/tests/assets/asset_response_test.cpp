/*
 * Sends the same requests to assets held in a compressed table and to the same assets held as
 * files on disk, and expects the same status, body and headers from both. Each test fills a
 * FixtureAssets with keys and bodies; its answer() builds the table or folder that the test
 * parameter names and hands it to answer_asset_request. Together the cases fix how an address is
 * cut, decoded and matched to candidate names, when the start page stands in, and when a 500 is
 * sent.
 */
#include "core/assets/asset_response.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

constexpr std::string_view kOrigin = "vorn-app://localhost";

// The size goes in as the room available and comes back as the bytes written. Without the final
// resize, unused bytes would follow the end of the stream, and the decoder refuses such input.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                                    text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

// The two places that assets are answered from: the embedded table, and page folders on disk
// (live pages). Both must give the same answers for the same page folder.
enum class Source { kTable, kFolders };

// Becomes the last part of each test's name, where gtest accepts only letters, digits and
// underscores.
std::string source_name(const testing::TestParamInfo<Source>& info) {
  return info.param == Source::kTable ? "Table" : "Folders";
}

// A small page folder, as a table over compressed bytes or as a folder on disk. A damaged asset
// is a value that does not decompress in the table and a folder in place of the file on disk:
// neither can be served, and the next candidate name gets its turn.
class FixtureAssets {
 public:
  FixtureAssets() = default;
  // A copy would hold entries that refer to the first object's compressed bytes, and both
  // destructors would remove the same folder.
  FixtureAssets(const FixtureAssets&) = delete;
  FixtureAssets& operator=(const FixtureAssets&) = delete;
  ~FixtureAssets() {
    // folder_ stays empty until folders() is first called, so a run on the table alone has nothing
    // to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Adding a key again replaces its value. Clearing written_ makes the next folders() call write
  // the files anew; the table needs no such mark, as it is rebuilt on every call.
  FixtureAssets& add(std::string key, std::string_view body) {
    values_[std::move(key)] = std::string(body);
    written_ = false;
    return *this;
  }
  FixtureAssets& add_damaged(std::string key) {
    values_[std::move(key)] = std::nullopt;
    written_ = false;
    return *this;
  }
  // The entries refer to bytes held in compressed_, so the fixture must outlive the table, and
  // another call to table() ends the use of an earlier one.
  AssetTable table() {
    compressed_.clear();
    entries_.clear();
    for (const auto& [key, value] : values_) {
      compressed_[key] = value ? compress(*value) : damaged();
    }
    // std::map walks its keys in bytewise ascending order without duplicates, which is the order
    // AssetTable demands of its entries.
    for (const auto& [key, bytes] : compressed_) {
      const auto& value = values_.at(key);
      // The recorded size is the length before compression. A damaged value has none and gets 0.
      entries_.push_back({key, bytes, value ? value->size() : 0});
    }
    return AssetTable(entries_);
  }
  AssetFolders folders() {
    if (folder_.empty()) {
      // The path is chosen once and then reused. The counter keeps two fixtures of one test apart,
      // as they share the process id.
      folder_ = std::filesystem::path(testing::TempDir()) /
                ("vorn-assets-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    }
    if (!written_) {
      // Everything is cleared first because a key may have changed from a good value to a damaged
      // one: a folder cannot be created where a file of that name still lies.
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
      for (const auto& [key, value] : values_) {
        // Drops the leading "/" of the key. Joining folder_ with "/index.html" would discard
        // folder_ and give the absolute path.
        const std::filesystem::path path = folder_ / key.substr(1);
        std::filesystem::create_directories(path.parent_path());
        if (value) {
          std::ofstream(path, std::ios::binary) << *value;
        } else {
          std::filesystem::create_directory(path);
        }
      }
      written_ = true;
    }
    return AssetFolders{{folder_}, {}};
  }
  // A table run compresses all values again for each request, while a folder run writes files only
  // after a change.
  HttpResponse answer(Source source, std::string_view url) {
    return source == Source::kTable ? answer_asset_request(table(), url, kOrigin)
                                    : answer_asset_request(folders(), url, kOrigin);
  }

 private:
  static std::vector<std::uint8_t> damaged() { return {0x1b, 0xff, 0x00, 0x42}; }

  // The source that both the table and the folder are made from; nullopt marks a damaged asset.
  std::map<std::string, std::optional<std::string>> values_;
  std::map<std::string, std::vector<std::uint8_t>> compressed_;
  std::vector<EmbeddedAsset> entries_;
  std::filesystem::path folder_;
  // Starts as false so that a fixture without any assets still gets a real, empty folder.
  bool written_ = false;
  static inline int count_ = 0;
};

// The bodies all differ, so comparing a response body tells which asset answered.
constexpr std::string_view kIndex = "<!DOCTYPE html>\n<title>start</title>";
constexpr std::string_view kLogin = "<!DOCTYPE html>\n<title>login</title>";
constexpr std::string_view kExternal = "<!DOCTYPE html>\n<title>external</title>";
constexpr std::string_view kGuide = "<!DOCTYPE html>\n<title>guide</title>";
constexpr std::string_view kDocs = "<!DOCTYPE html>\n<title>docs</title>";
constexpr std::string_view kApp = "console.log('app');\n";
constexpr std::string_view kAuth = "export async function signInWithGoogle() {}\n";
constexpr std::string_view kServe = "#!/usr/bin/env python3\nprint('serve')\n";
constexpr std::string_view kReadme = "# Examples\n\nRead me.\n";
constexpr std::string_view kIgnore = "supabase-config.js\n";
// Stored under "/page.js.html" and free of markup: neither the stored name nor the content
// suggests JavaScript, so that type can only come from the requested path.
constexpr std::string_view kPlainPage = "words without markup\n";

void fill_page_folder(FixtureAssets& assets) {
  // "/guide" exists only through its index.html and so needs the third candidate name. "/docs"
  // fails as given and falls through to "/docs.html". "/examples" has files but no index.html, so
  // asking for it ends at the start page.
  assets.add("/index.html", kIndex)
      .add("/login.html", kLogin)
      .add("/examples/external-url.html", kExternal)
      .add("/examples/README.md", kReadme)
      .add("/app.js", kApp)
      .add("/auth.js", kAuth)
      .add("/serve.py", kServe)
      .add("/.gitignore.auth", kIgnore)
      .add("/guide/index.html", kGuide)
      .add_damaged("/docs")  // the next candidate name is tried
      .add("/docs.html", kDocs)
      .add("/page.js.html", kPlainPage);
}

// Compares names exactly, including case. A missing header gives "(none)", which then shows up in
// the failure message instead of an empty text.
std::string header(const HttpResponse& response, std::string_view name) {
  const auto it = std::find_if(response.headers.begin(), response.headers.end(),
                               [name](const auto& h) { return h.first == name; });
  return it == response.headers.end() ? "(none)" : it->second;
}

class AssetResponse : public testing::TestWithParam<Source> {};
// Runs each TEST_P below twice, once per source.
INSTANTIATE_TEST_SUITE_P(BothSources, AssetResponse,
                         testing::Values(Source::kTable, Source::kFolders), source_name);

TEST_P(AssetResponse, FindsAssetsByTheirAddress) {
  FixtureAssets assets;
  fill_page_folder(assets);
  struct Case {
    std::string url;
    std::string_view body;
    std::string_view content_type;
  };
  // The order of steps explains many rows: cut query and fragment, remove one trailing "/",
  // decode, then try the names. "/login.html/" loses its slash and is found, but "/login.html//"
  // keeps one and is not. In "login.html%3Fx" the "?" appears only after the cut, so it stays part
  // of the name and matches nothing.
  const Case cases[] = {
      // The origin's root, with or without query and fragment, is the start page.
      {"vorn-app://localhost", kIndex, "text/html"},
      {"vorn-app://localhost/", kIndex, "text/html"},
      {"vorn-app://localhost/?next=login#top", kIndex, "text/html"},
      {"vorn-app://localhost#/login.html", kIndex, "text/html"},
      {"vorn-app://localhost/index.html", kIndex, "text/html"},
      // Names tried in order: as given, + ".html", + "/index.html".
      {"vorn-app://localhost/login", kLogin, "text/html"},
      {"vorn-app://localhost/login.html", kLogin, "text/html"},
      {"vorn-app://localhost/login.html/", kLogin, "text/html"},
      {"vorn-app://localhost/guide", kGuide, "text/html"},
      {"vorn-app://localhost/guide/", kGuide, "text/html"},
      {"vorn-app://localhost/docs", kDocs, "text/html"},
      // A folder without index.html, a wrong case and unknown names give the start page.
      {"vorn-app://localhost/examples", kIndex, "text/html"},
      {"vorn-app://localhost/examples/", kIndex, "text/html"},
      {"vorn-app://localhost/Login.html", kIndex, "text/html"},
      {"vorn-app://localhost/missing.js", kIndex, "text/html"},
      {"vorn-app://localhost/login.html//", kIndex, "text/html"},
      {"vorn-app://localhost//login.html", kIndex, "text/html"},
      {"vorn-app://localhost/examples/../login.html", kIndex, "text/html"},
      // Query and fragment are cut at the first "?" or "#".
      {"vorn-app://localhost/app.js?v=2#section", kApp, "text/javascript"},
      {"vorn-app://localhost/app.js#frag?not-a-query", kApp, "text/javascript"},
      // The path is percent-decoded before the lookup.
      {"vorn-app://localhost/examples%2Fexternal-url.html", kExternal, "text/html"},
      {"vorn-app://localhost/examples%2fexternal-url.html", kExternal, "text/html"},
      {"vorn-app://localhost/login%2Ehtml", kLogin, "text/html"},
      {"vorn-app://localhost/%6Cogin", kLogin, "text/html"},
      {"vorn-app://localhost/login%2Ehtml%2F", kIndex, "text/html"},  // "/" removed before decoding
      {"vorn-app://localhost/%ZZ%", kIndex, "text/html"},
      {"vorn-app://localhost/login%00.html", kIndex, "text/html"},
      {"vorn-app://localhost/login.html%3Fx", kIndex, "text/html"},
      // Content types.
      {"vorn-app://localhost/auth.js", kAuth, "text/javascript"},
      {"vorn-app://localhost/serve.py", kServe, "text/x-shellscript"},
      {"vorn-app://localhost/examples/README.md", kReadme, "text/html"},
      {"vorn-app://localhost/.gitignore.auth", kIgnore, "text/html"},
      // The type follows the requested path, not the name that answered it.
      {"vorn-app://localhost/page.js", kPlainPage, "text/javascript"},
      // Other origins: another host, a host that merely starts like ours, another scheme.
      {"vorn-app://otherhost/login.html", kIndex, "text/html"},
      {"vorn-app://localhost.evil/login.html", kIndex, "text/html"},
      {"vorn-app://localhostlogin.html", kIndex, "text/html"},
      {"vorn-app://localhost:8080/login.html", kIndex, "text/html"},
      {"https://localhost/login.html", kIndex, "text/html"},
      {"", kIndex, "text/html"},
  };
  for (const Case& c : cases) {
    const HttpResponse response = assets.answer(GetParam(), c.url);
    // Unknown addresses get 200 as well, so the status alone does not show that an asset was
    // found.
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
    EXPECT_EQ(header(response, "Content-Type"), c.content_type) << c.url;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin) << c.url;
    // The count makes sure that neither source adds a header besides the two checked above.
    EXPECT_EQ(response.headers.size(), 2u) << c.url;
  }
}

TEST_P(AssetResponse, RepairsUtf8OnlyInHtmlAssets) {
  FixtureAssets assets;
  fill_page_folder(assets);
  // 0xE9 opens a three-byte sequence in UTF-8, but "<" or a quote follows, so it is invalid. In
  // HTML it is replaced by U+FFFD, the bytes EF BF BD; in the script it is passed on unchanged.
  assets.add("/bad.html", "<p>caf\xE9</p>").add("/bad.js", "s='caf\xE9';");
  struct Case {
    std::string_view url;
    std::string_view body;
  };
  const Case cases[] = {
      {"vorn-app://localhost/bad.html", "<p>caf\xEF\xBF\xBD</p>"},
      {"vorn-app://localhost/bad", "<p>caf\xEF\xBF\xBD</p>"},  // taken name ends with .html
      {"vorn-app://localhost/bad.js", "s='caf\xE9';"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assets.answer(GetParam(), c.url).body, c.body) << c.url;
  }
}

TEST_P(AssetResponse, MissingOrDamagedStartPageGives500) {
  FixtureAssets damaged_start;
  fill_page_folder(damaged_start);
  // Replaces the good start page that fill_page_folder added and leaves the other assets as they
  // were.
  damaged_start.add_damaged("/index.html");
  FixtureAssets no_assets;
  struct Case {
    // A pointer, because the fixture cannot be copied and answer() changes it.
    FixtureAssets* assets;
    std::string_view url;
    std::string_view body;
  };
  // The message names the path after cutting and decoding, without its leading "/":
  // "/nothing/here/?q" becomes "nothing/here". "caf%C3%A9%FF" decodes to a valid two-byte letter
  // and a stray 0xFF, and only the stray byte turns into U+FFFD. The root and foreign origins are
  // reported as index.html.
  const Case cases[] = {
      {&damaged_start, "vorn-app://localhost/", "asset not found: index.html"},
      {&damaged_start, "vorn-app://localhost/nothing/here/?q", "asset not found: nothing/here"},
      {&damaged_start, "vorn-app://localhost/caf%C3%A9%FF",
       "asset not found: caf\xC3\xA9\xEF\xBF\xBD"},
      {&damaged_start, "vorn-app://other/login.html", "asset not found: index.html"},
      {&no_assets, "vorn-app://localhost/login", "asset not found: login"},
  };
  for (const Case& c : cases) {
    const HttpResponse response = c.assets->answer(GetParam(), c.url);
    EXPECT_EQ(response.status, 500) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
    EXPECT_EQ(header(response, "Content-Type"), "text/plain") << c.url;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin) << c.url;
  }
  // Other assets are still served while the start page is damaged.
  EXPECT_EQ(damaged_start.answer(GetParam(), "vorn-app://localhost/login").body, kLogin);
}

TEST_P(AssetResponse, SurvivesHugeAndOddAddresses) {
  FixtureAssets assets;
  fill_page_folder(assets);
  // 1 << 20 is 1,048,576 characters. The rows are slashes only, percent signs that begin no valid
  // escape, bytes that are never valid in UTF-8, a four-byte sequence broken off after three bytes
  // between long runs, and an address without the origin. On disk, names this long exceed what
  // common file systems accept, so such an error must count as a missing asset and not escape as
  // an exception.
  const std::string odd_urls[] = {
      std::string(kOrigin) + std::string(1 << 20, '/'),
      std::string(kOrigin) + "/" + std::string(1 << 20, '%'),
      std::string(kOrigin) + "/" + std::string(1 << 20, '\xFF'),
      std::string(kOrigin) + "/" + std::string(1 << 18, 'a') + "%F0%9F%9A" +
          std::string(1 << 18, '.'),
      std::string(1 << 20, '?'),
  };
  for (const std::string& url : odd_urls) {
    const HttpResponse response = assets.answer(GetParam(), url);
    // The address is not added to the failure message here, as it can be a megabyte long.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kIndex);
  }
}

}  // namespace
}  // namespace vorn
