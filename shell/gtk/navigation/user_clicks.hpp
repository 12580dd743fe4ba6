#pragma once

#include <string>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// The latest addresses that a user's click on a link led to in `view` (redirects included), as
// the navigation policy saw them. WebKit tells whether the user asked for a navigation only when
// it is requested; the response and a download that follow it are matched by address.
void remember_user_click(WebKitWebView* view, const std::string& address);
bool was_user_click(WebKitWebView* view, const std::string& address);

}  // namespace vorn::gtk
