#pragma once

#include <string>

#include "core/faults/memory_ceiling.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Has every web process of `web_context` load the page bridge's module (the folder
// VORN_WEB_EXTENSION_FOLDER beside this backend) and run `page_script` with it in the top frame
// of each document, and look at its process's memory against `ceiling` in between WebKit's
// measurements (gtk/faults/web_process_memory_watch.hpp). Says so on stderr when the module is
// missing; pages then have no bridge, and only WebKit measures the ceiling. Call before anything
// loads in the context.
void install_page_bridge_module(WebKitWebContext* web_context, const std::string& page_script,
                                const MemoryCeiling& ceiling);

}  // namespace vorn::gtk
