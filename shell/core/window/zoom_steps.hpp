#pragma once

namespace vorn {

// The page zoom levels that Zoom In and Zoom Out step through, as browsers offer them.
inline constexpr double kZoomLevels[] = {0.3, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0,
                                         1.1, 1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
inline constexpr double kActualSize = 1.0;

// The next level above (or below) `current`. A level between two steps, such as one a page set
// itself, moves to the neighbouring step; at either end the level stays where it is.
double zoom_in(double current);
double zoom_out(double current);

}  // namespace vorn
