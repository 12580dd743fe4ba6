#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorn {

inline constexpr int kDefaultWindowIconSize = 32;
inline constexpr std::size_t kDefaultWindowIconBytes =
    std::size_t{kDefaultWindowIconSize} * kDefaultWindowIconSize * 4;

// The icon of every window that has none of its own: 32 x 32 pixels, 4 bytes per pixel in the
// order red, green, blue, alpha (not premultiplied), rows from the top.
std::span<const std::uint8_t, kDefaultWindowIconBytes> default_window_icon_rgba();

}  // namespace vorn
