/*
 * Checks three parts of the asset generator: escaping bytes for a C++ string literal, parsing the
 * command line into Options, and collecting files from root folders into a map from asset key to
 * path. The literal and command line tests work on plain values. The source tests run on a real
 * folder tree in the temporary directory, which the fixture makes before each test and removes
 * after it, because links have to exist on disk to be followed or refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetgen/asset_sources.hpp"
#include "assetgen/command_line.hpp"
#include "assetgen/generated_source.hpp"

namespace vorn::assetgen {
namespace {

namespace fs = std::filesystem;

TEST(AssetGeneratorLiteral, EscapesBytesThatWouldChangeTheLiteral) {
  EXPECT_EQ(escape_for_string_literal("plain text"), "plain text");
  // An escape is always three octal digits, so a following digit is not taken into it.
  EXPECT_EQ(escape_for_string_literal(std::string_view("\0"
                                                       "7",
                                                       2)),
            "\\0007");
  // The question mark is escaped along with the quote, backslash and newline, since two bare ones
  // in a row can begin a trigraph in older C++ standards.
  EXPECT_EQ(escape_for_string_literal("\"\\?\n"), "\\042\\134\\077\\012");
  // 0xff has to come out as 377, so the byte must be read as unsigned even where char is signed.
  EXPECT_EQ(escape_for_string_literal("\xff\x7f"), "\\377\\177");
}

TEST(AssetGeneratorCommandLine, AcceptsOptionsInAnyOrder) {
  // A define is split at its first "=", so X=1=2 gives X the value 1=2. Roots keep their order,
  // which matters because later roots win when files are collected.
  const std::vector<std::string_view> args = {"--root", "a",     "--define", "X=1=2",
                                              "--out",  "o.cpp", "--root",   "b"};
  const Options options = parse_command_line(args);
  EXPECT_EQ(options.out, fs::path("o.cpp"));
  EXPECT_EQ(options.roots, (std::vector<fs::path>{"a", "b"}));
  EXPECT_EQ(options.defines.at("X"), "1=2");
}

TEST(AssetGeneratorCommandLine, RejectsMalformedCommandLines) {
  // In order: no --out, no --root, an option without its value, a define without "=", a define
  // name with "-", a name defined twice, --out given twice, and an argument that belongs to no
  // option.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--root", "a"},
      {"--out", "o.cpp"},
      {"--out", "o.cpp", "--root"},
      {"--out", "o.cpp", "--root", "a", "--define", "NOVALUE"},
      {"--out", "o.cpp", "--root", "a", "--define", "A-B=1"},
      {"--out", "o.cpp", "--root", "a", "--define", "A=1", "--define", "A=2"},
      {"--out", "o.cpp", "--out", "p.cpp", "--root", "a"},
      {"--out", "o.cpp", "--root", "a", "extra"},
  };
  for (const auto& args : cases) {
    EXPECT_THROW(parse_command_line(args), std::invalid_argument) << args.back();
  }
}

class AssetGeneratorSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time in separate folders.
    base_ = fs::temp_directory_path() /
            ("vorn_assetgen_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Makes the parent folders first, as ofstream creates none. The unnamed stream closes at the end
  // of its statement, so the content is on disk before the path is returned.
  fs::path write(const fs::path& relative, const std::string& content) {
    const fs::path path = base_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path base_;
};

TEST_F(AssetGeneratorSources, CollectsSubfoldersAndDotFilesWithLaterRootsWinning) {
  write("pages/index.html", "first");
  write("pages/.gitignore.auth", "dot");
  write("pages/examples/README.md", "nested");
  write("pages/.hidden/x.js", "in a dot folder");
  write("generated/index.html", "second");
  write("generated/vendor/lib.js", "lib");

  const AssetSources sources = collect_asset_sources({base_ / "pages", base_ / "generated"});

  std::vector<std::string> keys;
  // The keys are taken in the map's own order, so the comparison also fixes bytewise sorting, with
  // "/." ahead of the letters.
  for (const auto& [key, path] : sources) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"/.gitignore.auth", "/.hidden/x.js", "/examples/README.md",
                                      "/index.html", "/vendor/lib.js"}));
  EXPECT_EQ(sources.at("/index.html"), base_ / "generated/index.html");
}

TEST_F(AssetGeneratorSources, FollowsLinksThatStayInsideTheRoot) {
  write("pages/real/a.js", "a");
  // A relative target is resolved from the folder that holds the link, so "real" means pages/real.
  fs::create_directory_symlink("real", base_ / "pages/alias");
  fs::create_symlink("real/a.js", base_ / "pages/b.js");

  const AssetSources sources = collect_asset_sources({base_ / "pages"});

  EXPECT_EQ(sources.count("/alias/a.js"), 1u);
  EXPECT_EQ(sources.count("/b.js"), 1u);
  EXPECT_EQ(sources.count("/real/a.js"), 1u);
}

TEST_F(AssetGeneratorSources, RejectsLinksOutOfTheRootBrokenLinksAndLoops) {
  write("outside/secret.txt", "no");
  // Each bad root also holds an ordinary file, so the refusal must come from the link and not from
  // an empty folder.
  write("escape/ok.txt", "x");
  fs::create_symlink("../outside/secret.txt", base_ / "escape/leak.txt");
  write("escape_dir/ok.txt", "x");
  fs::create_directory_symlink("../outside", base_ / "escape_dir/leak");
  write("broken/ok.txt", "x");
  fs::create_symlink("missing.txt", base_ / "broken/dangling.txt");
  write("loop/sub/ok.txt", "x");
  // Seen from loop/sub, ".." is the root itself. The link never leaves the root, but following it
  // would descend through sub/up without end.
  fs::create_directory_symlink("..", base_ / "loop/sub/up");

  for (const char* root : {"escape", "escape_dir", "broken", "loop", "no_such_folder"}) {
    EXPECT_THROW(collect_asset_sources({base_ / root}), std::runtime_error) << root;
  }
  EXPECT_THROW(collect_asset_sources({base_ / "escape/ok.txt"}), std::runtime_error);
}

}  // namespace
}  // namespace vorn::assetgen
