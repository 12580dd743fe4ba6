#pragma once

#include <string_view>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Loads the window's start page into a view that has loaded nothing yet. The start page hands
// over to the remote application at once, so the connection to `remote_origin` is opened while
// the web process still starts, rather than when the hand-over asks for the remote page.
void load_start_page(WebKitWebView* view, std::string_view remote_origin);

}  // namespace vorn::gtk
