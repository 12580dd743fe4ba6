/*
 * Checks that assets read live from page folders match what the generator would embed, and that
 * nothing outside those folders can be read. For each test the fixture builds two roots, with
 * links that stay inside, lead out, are broken or form a loop. The tests look up keys directly
 * with read_asset_file, send percent-encoded addresses through answer_asset_request, and change
 * files between reads to show that each read sees the disk as it is.
 */
#include "core/assets/asset_folders.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/assets/asset_response.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOrigin = "vorn-app://localhost";

// A page folder beside files that must never be served: a secret next to it and a folder of
// secrets, both reachable by ".." or by links that lead out.
class AssetFoldersTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(testing::TempDir()) /
            ("vorn-asset-folders-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    pages_ = base_ / "pages";
    generated_ = base_ / "generated";
    write(pages_ / "index.html", "<!DOCTYPE html><title>start @REMOTE@</title>");
    write(pages_ / "login.html", "<!DOCTYPE html><title>login</title>");
    write(pages_ / "sub/page.html", "<!DOCTYPE html><title>sub</title>");
    write(pages_ / ".hidden/dot.js", "dot");
    write(base_ / "secret.txt", "secret");
    write(base_ / "outside/secret.txt", "secret");
    // Relative targets are resolved from pages_, where the links lie.
    fs::create_symlink("login.html", pages_ / "link-in");
    fs::create_directory_symlink("sub", pages_ / "linkdir-in");
    // One link leaves by a relative target and the next by an absolute one; a check on the
    // target's spelling alone would have to know both forms.
    fs::create_symlink("../secret.txt", pages_ / "link-out");
    fs::create_symlink(base_ / "secret.txt", pages_ / "link-out-absolute");
    fs::create_directory_symlink("../outside", pages_ / "linkdir-out");
    fs::create_symlink("nowhere", pages_ / "broken-link");
    // Each of the two links points at the other, so resolving either never reaches a file. A link
    // can be made before its target exists, which lets loop-a come first.
    fs::create_symlink("loop-b", pages_ / "loop-a");
    fs::create_symlink("loop-a", pages_ / "loop-b");
    write(generated_ / "vendor/client.js", "export const url = '@REMOTE@';");
    // Has the same key as the page in pages_, so the title shows which root answered.
    write(generated_ / "login.html", "<!DOCTYPE html><title>generated login</title>");
  }
  void TearDown() override { fs::remove_all(base_); }

  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  AssetFolders folders() const {
    return AssetFolders{{pages_, generated_}, {{"REMOTE", "https://r.test"}}};
  }

  fs::path base_;
  fs::path pages_;
  fs::path generated_;
};

TEST_F(AssetFoldersTest, ReadsWhatTheGeneratorWouldEmbed) {
  struct Case {
    std::string_view key;
    // nullopt stands for "no such asset", which is different from an asset with an empty body.
    std::optional<std::string_view> body;
  };
  // "/../pages/login.html" would end up inside the folder again and is still refused: a ".." part
  // rules a key out wherever it leads. The key with a NUL gives its length, 16, because a view
  // made from the bare literal would stop after the 11 characters of "/login.html", which does
  // exist.
  const Case cases[] = {
      // Later roots replace earlier ones; placeholders are replaced in every root.
      {"/index.html", "<!DOCTYPE html><title>start https://r.test</title>"},
      {"/login.html", "<!DOCTYPE html><title>generated login</title>"},
      {"/vendor/client.js", "export const url = 'https://r.test';"},
      {"/sub/page.html", "<!DOCTYPE html><title>sub</title>"},
      {"/.hidden/dot.js", "dot"},
      // Links that stay inside the folder are followed, as the generator follows them.
      {"/link-in", "<!DOCTYPE html><title>login</title>"},
      {"/linkdir-in/page.html", "<!DOCTYPE html><title>sub</title>"},
      // Nothing outside the folder, by link or by path.
      {"/link-out", std::nullopt},
      {"/link-out-absolute", std::nullopt},
      {"/linkdir-out/secret.txt", std::nullopt},
      {"/../secret.txt", std::nullopt},
      {"/sub/../../secret.txt", std::nullopt},
      {"/../pages/login.html", std::nullopt},
      {"//secret.txt", std::nullopt},
      // Keys that the generator never makes: empty, "." and ".." parts, NUL, no leading "/".
      {"/sub/../login.html", std::nullopt},
      {"/./login.html", std::nullopt},
      {"/sub//page.html", std::nullopt},
      {"/sub/", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"login.html", std::nullopt},
      {std::string_view("/login.html\0.png", 16), std::nullopt},
      // Folders, broken links and loops are no files.
      {"/sub", std::nullopt},
      {"/broken-link", std::nullopt},
      {"/loop-a", std::nullopt},
      {"/missing.html", std::nullopt},
  };
  const AssetFolders live = folders();
  for (const Case& c : cases) {
    EXPECT_EQ(read_asset_file(live, c.key), c.body) << c.key;
  }
}

TEST_F(AssetFoldersTest, AddressesOutsideTheFolderAreAnsweredAsMissingAssets) {
  // %2E decodes to "." and %2F to "/", so "..%2Fsecret.txt" turns into "../secret.txt" only after
  // decoding. A check made on the address before that step would miss it.
  const char* const urls[] = {
      "vorn-app://localhost/..%2Fsecret.txt",
      "vorn-app://localhost/%2E%2E/secret.txt",
      "vorn-app://localhost/%2e%2e%2foutside%2fsecret.txt",
      "vorn-app://localhost/sub/..%2F..%2Fsecret.txt",
      "vorn-app://localhost//%2E%2E/secret.txt",
      "vorn-app://localhost/link-out",
      "vorn-app://localhost/linkdir-out/secret.txt",
      "vorn-app://localhost/linkdir-out/secret",
  };
  const AssetFolders live = folders();
  for (const char* url : urls) {
    const HttpResponse response = answer_asset_request(live, url, kOrigin);
    // A missing asset is answered with the start page and status 200, so it is the body that
    // proves the secret was not sent.
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.body, "<!DOCTYPE html><title>start https://r.test</title>") << url;
    // Reads the content type by position, so it has to stay the first header.
    EXPECT_EQ(response.headers.at(0).second, "text/html") << url;
  }
}

TEST_F(AssetFoldersTest, ReadsEachRequestAfresh) {
  // The same object serves all the reads below, so a file list or content remembered from its
  // construction would make them fail.
  const AssetFolders live = folders();
  EXPECT_EQ(read_asset_file(live, "/new.js"), std::nullopt);
  write(pages_ / "new.js", "one");
  EXPECT_EQ(read_asset_file(live, "/new.js"), "one");
  write(pages_ / "new.js", "two");
  EXPECT_EQ(read_asset_file(live, "/new.js"), "two");
  // Removing the later root's file uncovers the one with the same key in pages_.
  fs::remove(generated_ / "login.html");
  EXPECT_EQ(read_asset_file(live, "/login.html"), "<!DOCTYPE html><title>login</title>");
  // A page folder reached through a link is still its own root.
  fs::create_directory_symlink(pages_, base_ / "pages-link");
  // Links are judged against the folder that the root resolves to. Reaching the root through a
  // link is fine, while link-out inside it is still refused.
  const AssetFolders linked{{base_ / "pages-link"}, {}};
  EXPECT_EQ(read_asset_file(linked, "/sub/page.html"), "<!DOCTYPE html><title>sub</title>");
  EXPECT_EQ(read_asset_file(linked, "/link-out"), std::nullopt);
  // A missing root only means that nothing is found here, whereas the generator's
  // collect_asset_sources throws for one.
  EXPECT_EQ(read_asset_file(AssetFolders{{base_ / "no-such-folder"}, {}}, "/index.html"),
            std::nullopt);
}

}  // namespace
}  // namespace vorn
