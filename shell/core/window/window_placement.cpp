#include "core/window/window_placement.hpp"

#include <algorithm>

namespace vorn {

PhysicalSize placement_size(PhysicalSize monitor) {
  return {static_cast<std::uint32_t>(static_cast<double>(monitor.width) * kPlacementFactor),
          static_cast<std::uint32_t>(static_cast<double>(monitor.height) * kPlacementFactor)};
}

std::pair<int, int> fitted_minimum(std::pair<int, int> minimum, Area work_area, FrameSize frame) {
  const int room_width = std::max(1, work_area.width - frame.width);
  const int room_height = std::max(1, work_area.height - frame.height);
  return {std::clamp(minimum.first, 1, std::max(1, room_width)),
          std::clamp(minimum.second, 1, std::max(1, room_height))};
}

std::pair<int, int> centred_position(std::pair<int, int> content, Area work_area, FrameSize frame) {
  const int outer_width = content.first + frame.width;
  const int outer_height = content.second + frame.height;
  return {work_area.x + std::max(0, (work_area.width - outer_width) / 2),
          work_area.y + std::max(0, (work_area.height - outer_height) / 2)};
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
