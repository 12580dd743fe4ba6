#include "instance_lock.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vorn {

InstanceLock::InstanceLock(std::string path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

InstanceLock::State InstanceLock::try_acquire() {
  if (acquired_) return State::acquired;
  if (fd_ < 0) {
    // Close-on-exec: the processes we start (web processes, the browser) must not keep the lock
    // once we are gone.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return State::unavailable;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    acquired_ = true;
    return State::acquired;
  }
  return errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
}

std::string instance_lock_path(const std::string& identifier) {
  gchar* path = g_build_filename(g_get_user_runtime_dir(), (identifier + ".lock").c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace vorn
