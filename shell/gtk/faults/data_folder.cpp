#include "gtk/faults/data_folder.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/faults/storage_room.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

namespace {
// The user's data folder as GLib will name it.
std::string user_data_home() {
  const char* set = g_getenv("XDG_DATA_HOME");
  if (set != nullptr && g_path_is_absolute(set)) return set;
  GCharPtr path(g_build_filename(g_get_home_dir(), ".local", "share", nullptr));
  return path.get();
}

// The user's cache folder as GLib will name it, without asking GLib (which would keep the answer
// before the data folder is settled).
std::string user_cache_home() {
  const char* set = g_getenv("XDG_CACHE_HOME");
  if (set != nullptr && g_path_is_absolute(set)) return set;
  GCharPtr path(g_build_filename(g_get_home_dir(), ".cache", nullptr));
  return path.get();
}

// Gives the probe its blocks for real: a plain write can succeed on a full disk through delayed
// allocation and fail only when written back. File systems without fallocate get written and
// synced instead.
int reserve_probe(int fd) {
  const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(kProbeBytes));
  if (reserved != EOPNOTSUPP && reserved != EINVAL)
    return reserved == 0 && fsync(fd) != 0 ? errno : reserved;
  const std::vector<char> block(kProbeBytes, 0);
  std::size_t written = 0;
  while (written < block.size()) {
    const ssize_t step = write(fd, block.data() + written, block.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(step);
  }
  return fsync(fd) != 0 ? errno : 0;
}
}  // namespace

std::optional<std::uint64_t> free_bytes(const std::string& folder) {
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) != 0 || room.f_frsize == 0) return std::nullopt;
  return static_cast<std::uint64_t>(room.f_bavail) * static_cast<std::uint64_t>(room.f_frsize);
}

std::optional<std::string> data_folder_problem(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::string(g_strerror(errno));
  GCharPtr probe(g_build_filename(folder.c_str(), ".write-check-XXXXXX", nullptr));
  const int fd = g_mkstemp(probe.get());
  if (fd < 0) return std::string(g_strerror(errno));
  const int failed = reserve_probe(fd);
  close(fd);
  g_unlink(probe.get());
  FolderRoom room{std::nullopt, free_bytes(folder)};
  if (failed != 0) room.probe_error = g_strerror(failed);
  return storage_problem(room);
}

DataFolder check_data_folder(const std::string& identifier) {
  const std::string home = user_data_home();
  GCharPtr path(g_build_filename(home.c_str(), identifier.c_str(), nullptr));
  GCharPtr cache(g_build_filename(user_cache_home().c_str(), identifier.c_str(), nullptr));
  DataFolder folder{path.get(), cache.get(), data_folder_problem(path.get())};
  if (!folder.problem) {
    if (auto problem = data_folder_problem(folder.cache_path)) {
      folder.problem = "its cache folder " + folder.cache_path + ": " + *problem;
    }
  }
  if (folder.problem && !g_file_test(home.c_str(), G_FILE_TEST_IS_DIR)) {
    GCharPtr stand_in(g_dir_make_tmp("vorn-data-XXXXXX", nullptr));
    if (stand_in) g_setenv("XDG_DATA_HOME", stand_in.get(), TRUE);
  }
  return folder;
}

}  // namespace vorn::gtk
