/*
 * Probes the device folder for names only, without opening any device.
 */
#include "core/startup/graphics_device.hpp"

#include <string_view>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

bool has_graphics_device(const fs::path& devices) {
  std::error_code error;
  if (fs::exists(devices / "nvidiactl", error)) return true;
  fs::directory_iterator entries(devices / "dri", error);
  // Only a missing dri folder counts as no device; other errors, such as denied permission, give
  // true.
  if (error) return error != std::errc::no_such_file_or_directory;
  for (const fs::directory_entry& entry : entries) {
    if (std::string_view(entry.path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace vorn
