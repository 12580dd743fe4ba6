#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Keeps the view unshown while the window's start page is there, and shows it as
// core/window/start_page_reveal.hpp says. The view keeps its place and size in the window
// meanwhile, so the page that follows is laid out at its final size. Install before the view is
// packed into the window, and before any handler of a load failure that may stop the signal.
void install_start_page_reveal(WebKitWebView* view);

}  // namespace vorn::gtk
