#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "instance_lock.hpp"

namespace vorn {

enum class InstanceSearch {
  kOnBus,        // the running instance owns its name on the session bus: forward to it
  kNone,         // no other instance runs (the lock is ours now, or cannot be used)
  kUnreachable,  // another instance runs but did not appear on the bus in time
};

// For a start that finds the lock held: waits up to `patience` for the running instance to own
// `name` on the session bus (it takes its name back within a second or so of a bus coming back)
// or for the lock to come free (it was quitting).
InstanceSearch wait_for_running_instance(InstanceLock& lock, const std::string& name,
                                         std::chrono::milliseconds patience);

// Says on standard error that the command line of this start could not be handed over, never
// naming the links themselves.
void log_unreachable_instance(const std::vector<std::string>& arguments);

}  // namespace vorn
