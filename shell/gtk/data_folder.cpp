/*
 * Tests the data folder by really writing to it, and redirects XDG_DATA_HOME for this process when
 * the user's data home is not a directory.
 */
#include "data_folder.hpp"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

#include "webkit_compat.hpp"

namespace vorn::gtk {

namespace {
// The user's data folder as GLib will name it.
std::string user_data_home() {
  const char* set = g_getenv("XDG_DATA_HOME");
  // A relative value counts as unset.
  if (set != nullptr && g_path_is_absolute(set)) return set;
  GCharPtr path(g_build_filename(g_get_home_dir(), ".local", "share", nullptr));
  return path.get();
}
}  // namespace

std::optional<std::string> data_folder_problem(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::string(g_strerror(errno));
  GCharPtr probe(g_build_filename(folder.c_str(), ".write-check-XXXXXX", nullptr));
  // Replaces the X's in place, so `probe` then names the file to unlink.
  const int fd = g_mkstemp(probe.get());
  if (fd < 0) return std::string(g_strerror(errno));
  close(fd);
  g_unlink(probe.get());
  return std::nullopt;
}

DataFolder check_data_folder(const std::string& identifier) {
  const std::string home = user_data_home();
  GCharPtr path(g_build_filename(home.c_str(), identifier.c_str(), nullptr));
  DataFolder folder{path.get(), data_folder_problem(path.get())};
  // A full disk under an existing home changes nothing here. `folder` keeps its original path and
  // problem, so Application still chooses ephemeral storage.
  if (folder.problem && !g_file_test(home.c_str(), G_FILE_TEST_IS_DIR)) {
    GCharPtr stand_in(g_dir_make_tmp("vorn-data-XXXXXX", nullptr));
    if (stand_in) g_setenv("XDG_DATA_HOME", stand_in.get(), TRUE);
  }
  return folder;
}

}  // namespace vorn::gtk
