#pragma once

#include <filesystem>

namespace vorn {

// Whether the computer has a graphics device that GL can draw with: a DRM render node
// (`dri/renderD*`) or the control device of NVIDIA's own driver, whose GL needs no render node,
// under the device folder `devices`. Without either, GL is drawn in software, and a web view
// that composites its pages with it spends tens of megabytes and much CPU to do what drawing
// them on the CPU does directly. A folder that cannot be read counts as holding a device, so
// that doubt leaves the view as it is.
bool has_graphics_device(const std::filesystem::path& devices = "/dev");

}  // namespace vorn
