// vorn_assetgen: turns the page folder into the embedded asset table.
//
//   vorn_assetgen --out FILE.cpp [--define NAME=VALUE ...] --root DIR [--root DIR ...]
//
// Every regular file under the roots is read, has its "@NAME@" placeholders replaced, is
// compressed with Brotli and lands in FILE.cpp, which defines vorn::embedded_assets(). FILE.cpp
// is rewritten only when its text changes, so an unchanged page folder causes no recompile.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_sources.hpp"
#include "brotli_compress.hpp"
#include "command_line.hpp"
#include "core/assets/define_substitution.hpp"
#include "generated_source.hpp"

namespace fs = std::filesystem;
using namespace vorn::assetgen;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open '" + path.string() + "'");
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    throw std::runtime_error("cannot read '" + path.string() + "'");
  }
  return std::move(content).str();
}

// Replaces `path` through a temporary file and a rename, so that a build that is cut off never
// leaves a half-written source behind. Leaves the file (and its time stamp) alone when the text
// is the same.
void write_if_changed(const fs::path& path, const std::string& text) {
  std::error_code error;
  if (fs::is_regular_file(path, error) && fs::file_size(path, error) == text.size() &&
      read_file(path) == text) {
    return;
  }
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path());
  }
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write '" + temporary.string() + "'");
    }
  }
  fs::rename(temporary, path);
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const Options options = parse_command_line(arguments);
  std::vector<CompressedAsset> assets;
  for (const auto& [key, path] : collect_asset_sources(options.roots)) {
    const std::string plain = vorn::substitute_defines(read_file(path), options.defines);
    assets.push_back({key, brotli_compress(plain), plain.size()});
  }
  write_if_changed(options.out, render_embedded_assets_source(assets));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vorn_assetgen: " << e.what() << '\n';
    return 1;
  }
}
