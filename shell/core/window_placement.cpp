#include "core/window_placement.hpp"

namespace vorn {

PhysicalSize placement_size(PhysicalSize monitor) {
  return {static_cast<std::uint32_t>(static_cast<double>(monitor.width) * kPlacementFactor),
          static_cast<std::uint32_t>(static_cast<double>(monitor.height) * kPlacementFactor)};
}

void run_setup_hook(SetupHost& host, DeepLinkHandler relay) {
  host.subscribe_deep_links(std::move(relay));
  PlacementWindow* window = host.web_view_window("main");
  if (window == nullptr) return;
  const auto monitor = window->current_monitor_size();
  if (!monitor) return;
  (void)window->set_inner_size(placement_size(*monitor));
  (void)window->center();
}

}  // namespace vorn
