#pragma once

#include <string>

namespace vorn {

// An advisory lock on a file in the user's runtime folder, held by the running instance for its
// whole life. It tells a start whether another instance of this user runs even when the session
// bus cannot say so (no bus, or a new bus that the running instance has not joined yet).
class InstanceLock {
 public:
  enum class State {
    kAcquired,       // this process holds the lock: no other instance runs
    kHeldElsewhere,  // another instance holds it
    kUnavailable,    // the lock file cannot be used; nothing is known
  };

  explicit InstanceLock(std::string path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock if it is free; keeps it once taken. Never waits.
  State try_acquire();
  bool acquired() const { return acquired_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool acquired_ = false;
};

// The lock file of the application `identifier` in the user's runtime folder.
std::string instance_lock_path(const std::string& identifier);

}  // namespace vorn
