#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

inline constexpr double kPlacementFactor = 0.75;

// Three quarters of the monitor in each direction, computed in double and truncated.
PhysicalSize placement_size(PhysicalSize monitor);

// A window as the setup hook sees it. Sizes are physical pixels.
class PlacementWindow {
 public:
  virtual ~PlacementWindow() = default;
  // The full size of the monitor the window is on; nothing when there is none or the query fails.
  virtual std::optional<PhysicalSize> current_monitor_size() = 0;
  virtual bool set_inner_size(PhysicalSize size) = 0;
  virtual bool center() = 0;
};

using DeepLinkHandler = std::function<void(const std::vector<std::string>& links)>;

class SetupHost {
 public:
  virtual ~SetupHost() = default;
  virtual void subscribe_deep_links(DeepLinkHandler handler) = 0;
  // The window of the web view with this label, when that window holds the web view as its
  // content; nothing otherwise.
  virtual PlacementWindow* web_view_window(std::string_view label) = 0;
};

// Runs once when the window `main` exists: subscribes the deep-link relay, then sizes the window
// to three quarters of its monitor and centres it. Every failure ends the placement silently.
void run_setup_hook(SetupHost& host, DeepLinkHandler relay);

}  // namespace vorn
