#pragma once

#include <string>
#include <vector>

namespace vorn {

// Environment variables that libraries read once, while they start, set for this process's own
// start only. A variable that is already set, by the user or the desktop, is left as it is.
//
// Setting a variable may move the environment while another thread reads it, so these are set
// before the process starts its first thread. clear() removes those that were set here, once the
// libraries have read them, so that no program started later inherits them; removing a variable
// only moves the entries after it and is safe while other threads run.
class StartSwitches {
 public:
  struct Switch {
    std::string name;
    std::string value;
  };

  explicit StartSwitches(const std::vector<Switch>& switches);
  StartSwitches(const StartSwitches&) = delete;
  StartSwitches& operator=(const StartSwitches&) = delete;

  void clear();

 private:
  std::vector<std::string> set_;
};

}  // namespace vorn
