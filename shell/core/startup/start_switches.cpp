/*
 * Sets missing environment variables and remembers their names, so that clear() removes only
 * those.
 */
#include "core/startup/start_switches.hpp"

#include <cstdlib>

namespace vorn {

StartSwitches::StartSwitches(const std::vector<Switch>& switches) {
  for (const Switch& entry : switches) {
    // A variable set to an empty value also counts as set.
    if (std::getenv(entry.name.c_str()) != nullptr) continue;
    if (setenv(entry.name.c_str(), entry.value.c_str(), 0) == 0) set_.push_back(entry.name);
  }
}

void StartSwitches::clear() {
  for (const std::string& name : set_) unsetenv(name.c_str());
  set_.clear();
}

}  // namespace vorn
