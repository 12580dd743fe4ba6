/*
 * Picks the switches from one folder test; a failed lookup counts as no folder and gives an empty
 * list.
 */
#include "core/startup/lasting_switches.hpp"

#include <system_error>

namespace vorn {

std::vector<StartSwitches::Switch> lasting_switches(const std::filesystem::path& system_root) {
  std::error_code error;
  if (std::filesystem::is_directory(system_root / "sys/module/nvidia", error)) {
    return {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
  }
  return {};
}

}  // namespace vorn
