#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Once a page of the view has finished loading and the main loop has nothing else to do, hands
// the heap memory that the load freed back to the system. Start-up builds the application
// context, decompresses pages and answers their requests; without this the C library keeps all
// of that memory for later use, for as long as the window is open.
void install_memory_release(WebKitWebView* view);

}  // namespace vorn::gtk
