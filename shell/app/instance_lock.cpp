#include "instance_lock.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vorn {

InstanceLock::InstanceLock(std::string path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

InstanceLock::State InstanceLock::try_acquire() {
  if (acquired_) return State::kAcquired;
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return State::kUnavailable;
  }
  // A record lock belongs to this process alone and ends with it. A flock() lock belongs to the
  // open file, which the web processes' launcher passes on to them: a web process outliving a
  // killed instance kept it, and the next start took the dead instance for a running one.
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  if (fcntl(fd_, F_SETLK, &region) == 0) {
    acquired_ = true;
    return State::kAcquired;
  }
  return errno == EACCES || errno == EAGAIN ? State::kHeldElsewhere : State::kUnavailable;
}

std::string instance_lock_path(const std::string& identifier) {
  gchar* path = g_build_filename(g_get_user_runtime_dir(), (identifier + ".lock").c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace vorn
