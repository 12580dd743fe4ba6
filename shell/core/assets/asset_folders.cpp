#include "core/assets/asset_folders.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vorn {
namespace fs = std::filesystem;
namespace {

// The relative path that `key` names, or nothing when the generator could never have made
// `key` from a file: every part between the "/" must be a plain file or folder name.
std::optional<fs::path> relative_path_of(std::string_view key) {
  if (!key.starts_with('/')) {
    return std::nullopt;
  }
  fs::path relative;
  std::string_view rest = key.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    relative /= fs::path(part);
    if (slash == std::string_view::npos) {
      return relative;
    }
    rest.remove_prefix(slash + 1);
  }
}

bool lies_within(const fs::path& canonical_path, const fs::path& canonical_root) {
  const auto [root_end, path_pos] = std::mismatch(canonical_root.begin(), canonical_root.end(),
                                                  canonical_path.begin(), canonical_path.end());
  return root_end == canonical_root.end();
}

std::optional<std::string> read_inside(const fs::path& root, const fs::path& relative) {
  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) {
    return std::nullopt;
  }
  // Resolving the whole path catches a link anywhere on the way, a folder link included.
  const fs::path file = fs::canonical(root / relative, error);
  if (error || !lies_within(file, canonical_root) || !fs::is_regular_file(file, error)) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();  // an empty file sets failbit on `content` alone, which is fine
  if (in.bad()) {
    return std::nullopt;
  }
  return std::move(content).str();
}

}  // namespace

std::optional<std::string> read_asset_file(const AssetFolders& folders, std::string_view key) {
  const auto relative = relative_path_of(key);
  if (!relative) {
    return std::nullopt;
  }
  for (auto root = folders.roots.rbegin(); root != folders.roots.rend(); ++root) {
    if (auto text = read_inside(*root, *relative)) {
      return substitute_defines(*text, folders.defines);
    }
  }
  return std::nullopt;
}

}  // namespace vorn
