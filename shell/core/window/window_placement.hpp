#pragma once

#include <utility>

#include "core/backend.hpp"

namespace vorn {

inline constexpr double kPlacementFactor = 0.75;

// Three quarters of the monitor in each direction, computed in double and truncated.
PhysicalSize placement_size(PhysicalSize monitor);

// A rectangle of a monitor's work area, in the unit of the sizes it is used with.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a window's frame adds around its content (borders and title bar), in each direction.
struct FrameSize {
  int width = 0;
  int height = 0;
};

// The smallest content size the window may have in `work_area`: the configured `minimum`, shrunk
// in a direction where the work area cannot hold it with the frame, so that the title bar and the
// top of the content (the menu bar) can always be reached. Never below one pixel.
std::pair<int, int> fitted_minimum(std::pair<int, int> minimum, Area work_area, FrameSize frame);

// Where a window whose content is `content` goes to be centred in `work_area` with its frame: the
// frame's top-left corner, never above or left of the work area.
std::pair<int, int> centred_position(std::pair<int, int> content, Area work_area, FrameSize frame);

// Runs once when the window `main` exists: subscribes the deep-link relay, then sizes the window
// to three quarters of its monitor and centres it. Every failure ends the placement silently.
void run_setup_hook(SetupHost& host, DeepLinkHandler relay);

}  // namespace vorn
