#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vorn::assetgen {

// Asset key ("/" + path relative to its root, "/" between parts) to the file that supplies it,
// ordered bytewise by key.
using AssetSources = std::map<std::string, std::filesystem::path>;

// Collects the regular files under each root, subfolders and dot-files included. A file of a
// later root replaces the file of an earlier root with the same key. Symbolic links are followed
// when their target lies inside the same root; a link that leads outside it, a broken link, a
// loop of links or a root that is not a folder is an error (std::runtime_error). Other kinds of
// files (sockets, pipes, devices) are skipped.
AssetSources collect_asset_sources(const std::vector<std::filesystem::path>& roots);

}  // namespace vorn::assetgen
