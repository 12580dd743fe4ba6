#pragma once

#include <string>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Has every web process of `web_context` load the page bridge's module (the folder
// VORN_WEB_EXTENSION_FOLDER beside this backend) and run `page_script` with it in the top frame
// of each document. Says so on stderr when the module is missing; pages then have no bridge.
// Call before anything loads in the context.
void install_page_bridge_module(WebKitWebContext* web_context, const std::string& page_script);

}  // namespace vorn::gtk
