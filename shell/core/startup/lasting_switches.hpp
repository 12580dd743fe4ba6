#pragma once

#include <filesystem>
#include <vector>

#include "core/startup/start_switches.hpp"

namespace vorn {

// Switches that WebKit reads each time it starts a web process, set for the whole life of this
// process rather than for its start alone: a web process started again after a crash must get
// them too. A variable the user has set is left as it is (StartSwitches).
//
// NVIDIA's proprietary driver (loaded when `sys/module/nvidia` exists under `system_root`) shows
// the pages of WebKit's DMA-BUF renderer as a blank window, so that renderer is turned off there.
// Other drivers, nouveau among them, keep it.
std::vector<StartSwitches::Switch> lasting_switches(const std::filesystem::path& system_root = "/");

}  // namespace vorn
