#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::gtk {

// Why Vorn cannot keep its data in `folder` (in the system's words), or nothing when it can. The
// folder is made when it is missing; a probe of a megabyte is written in it and made durable, then
// removed, and the file system must have room left (core/faults/storage_room). That a user may
// write there by the permission bits alone says nothing for a full disk, a read-only mount, or a
// file standing where the folder or one of its parents should be; and an empty file can be made on
// a disk with free inodes and no free blocks. Nothing else in the folder is opened.
std::optional<std::string> data_folder_problem(const std::string& folder);

// The bytes free for an unprivileged user on the file system of `folder`, or nothing when it does
// not say.
std::optional<std::uint64_t> free_bytes(const std::string& folder);

struct DataFolder {
  std::string path;                    // where Vorn keeps its data
  std::string cache_path;              // where WebKit keeps its caches
  std::optional<std::string> problem;  // why it cannot, when it cannot
};

// Finds and checks Vorn's data and cache folders, `identifier` in the user's data and cache
// folders. Call it before anything reads the user's data folder through GLib, which keeps the
// first answer: when a file stands where the user's data folder itself should be, WebKit's
// sandbox cannot start a web process at all (it binds folders from under it), so the run is
// pointed at an empty private data folder of its own instead. The run keeps nothing either way.
DataFolder check_data_folder(const std::string& identifier);

}  // namespace vorn::gtk
