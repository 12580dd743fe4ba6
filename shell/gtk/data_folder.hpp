#pragma once

#include <optional>
#include <string>

namespace vorn::gtk {

// Why Vorn cannot keep its data in `folder` (in the system's words), or nothing when it can. The
// folder is made when it is missing, and a file is created in it and removed again: that a user
// may write there by the permission bits alone says nothing for a full disk, a read-only mount,
// or a file standing where the folder or one of its parents should be.
std::optional<std::string> data_folder_problem(const std::string& folder);

struct DataFolder {
  std::string path;                    // where Vorn keeps its data
  std::optional<std::string> problem;  // why it cannot, when it cannot
};

// Finds and checks Vorn's data folder, `identifier` in the user's data folder. Call it before
// anything reads the user's data folder through GLib, which keeps the first answer: when a file
// stands where the user's data folder itself should be, WebKit's sandbox cannot start a web
// process at all (it binds folders from under it), so the run is pointed at an empty private
// data folder of its own instead. The run keeps nothing either way.
DataFolder check_data_folder(const std::string& identifier);

}  // namespace vorn::gtk
