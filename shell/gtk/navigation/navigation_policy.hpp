#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Keeps the window to its own pages (core/navigation/navigation_rules.hpp): top-level documents
// only of `window_origins`, the application origin reached only from them, a user's click on a link
// elsewhere opened in the default browser. Links that a user clicks to open in a new window
// (target "_blank") go to the browser too when they are http, https, mailto or tel addresses;
// every other request for a new window is refused. Pages get no way to start a process.
void install_navigation_policy(WebKitWebView* view, std::vector<std::string> window_origins,
                               std::function<void(std::string address)> open_in_browser);

// Whether a new-window link of this address goes to the system browser.
bool opens_in_browser(const std::string& address);

}  // namespace vorn::gtk
