#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/define_substitution.hpp"

namespace vorn {

// The page assets as folders on disk, read at request time instead of from the embedded table
// (live pages, for development builds). A key names what the asset generator would have
// embedded from these folders: the same roots in the same order (a later root's file replaces
// an earlier root's file of the same key) and the same placeholder values.
struct AssetFolders {
  std::vector<std::filesystem::path> roots;
  Defines defines;
};

// The bytes of the asset under `key` ("/" followed by the path inside a root, "/" between path
// parts), placeholders replaced; nothing when no root holds a regular file under that key.
//
// Only what the generator would have embedded is read: a key with an empty, "." or ".." part or
// a NUL byte names nothing, and neither does a file whose real path (symbolic links resolved)
// lies outside its root. An unreadable file counts as missing.
std::optional<std::string> read_asset_file(const AssetFolders& folders, std::string_view key);

// The folders of a build with live pages (the page folder, the build's generated page files,
// the extra assets) and its placeholder values; nothing in any other build. Defined by the
// source that the build generates for target vorn_assets.
std::optional<AssetFolders> live_page_folders();

}  // namespace vorn
