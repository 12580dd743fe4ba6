/*
 * Builds the map from asset key to file by walking the roots in the order given, so a later root
 * overwrites the keys it shares with an earlier one. Each root gets its own walker, which recurses
 * through folders, checks symbolic links against the resolved root and extends the key by one name
 * per level. Problems surface as exceptions that end the whole collection.
 */
#include "asset_sources.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vorn::assetgen {
namespace fs = std::filesystem;
namespace {

// Compares whole path parts, not characters: "/a/bc" is not within "/a/b", while a root lies
// within itself.
bool lies_within(const fs::path& canonical_path, const fs::path& canonical_root) {
  const auto [root_end, path_pos] = std::mismatch(canonical_root.begin(), canonical_root.end(),
                                                  canonical_path.begin(), canonical_path.end());
  return root_end == canonical_root.end();
}

// "pages/" normalises to a path with an empty last part, so its parent "pages" is used; "/" has no
// relative part and stays as it is.
fs::path without_trailing_separator(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

class RootWalker {
 public:
  RootWalker(const fs::path& root, AssetSources& sources)
      : root_(without_trailing_separator(root)),
        canonical_root_(fs::canonical(root_)),
        sources_(sources) {}

  void walk() { walk_folder(root_, canonical_root_, ""); }

 private:
  // `folder` is the path as reached from the root, `canonical_folder` its resolved form (used to
  // detect loops), `key_prefix` the key of the folder ("" for the root).
  void walk_folder(const fs::path& folder, const fs::path& canonical_folder,
                   const std::string& key_prefix) {
    // Holds only the folders between the root and the current one, so two links to one folder are
    // both walked, while re-entering an ancestor throws.
    if (!open_folders_.insert(canonical_folder).second) {
      throw std::runtime_error("symbolic link loop at " + describe(folder));
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string key = key_prefix + "/" + entry.path().filename().string();
      fs::path target = entry.path();
      if (entry.is_symlink()) {
        std::error_code error;
        target = fs::canonical(entry.path(), error);
        if (error) {
          throw std::runtime_error("broken symbolic link " + describe(entry.path()));
        }
        if (!lies_within(target, canonical_root_)) {
          throw std::runtime_error("symbolic link " + describe(entry.path()) +
                                   " leads outside its root");
        }
      }
      const fs::file_status status = fs::status(target);
      if (fs::is_directory(status)) {
        // Descends by the link's own path, so the keys carry the link's name and not its target's.
        walk_folder(entry.path(), fs::canonical(target), key);
      } else if (fs::is_regular_file(status)) {
        sources_[key] = entry.path();
      }
    }
    open_folders_.erase(canonical_folder);
  }

  // Names a file by its place under the root, so that messages stay short.
  std::string describe(const fs::path& path) const {
    return "'" + path.lexically_relative(root_).generic_string() + "' in '" + root_.string() + "'";
  }

  // Must stay declared before canonical_root_, whose initialiser reads it.
  fs::path root_;
  fs::path canonical_root_;
  AssetSources& sources_;
  std::set<fs::path> open_folders_;
};

}  // namespace

AssetSources collect_asset_sources(const std::vector<fs::path>& roots) {
  AssetSources sources;
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) {
      throw std::runtime_error("asset root '" + root.string() + "' is not a folder");
    }
    RootWalker(root, sources).walk();
  }
  return sources;
}

}  // namespace vorn::assetgen
