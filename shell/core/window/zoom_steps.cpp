#include "core/window/zoom_steps.hpp"

#include <algorithm>
#include <iterator>

namespace vorn {

namespace {
// Levels closer than this count as equal, so 0.67 after a round trip through WebKit's double
// still matches its step.
constexpr double kTolerance = 0.001;
}  // namespace

double zoom_in(double current) {
  const auto* next = std::find_if(std::begin(kZoomLevels), std::end(kZoomLevels),
                                  [current](double level) { return level > current + kTolerance; });
  return next == std::end(kZoomLevels) ? std::max(current, kZoomLevels[std::size(kZoomLevels) - 1])
                                       : *next;
}

double zoom_out(double current) {
  const auto below = std::find_if(std::rbegin(kZoomLevels), std::rend(kZoomLevels),
                                  [current](double level) { return level < current - kTolerance; });
  return below == std::rend(kZoomLevels) ? std::min(current, kZoomLevels[0]) : *below;
}

}  // namespace vorn
