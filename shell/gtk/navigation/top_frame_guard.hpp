#pragma once

#include <string>
#include <vector>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Keeps the view's top frame on the window's origins, wherever a document came from. The
// navigation policy judges the responses that become the top document, but WebKit asks no
// response decision for some (about:blank, reached by a link in a frame, by script or by a
// refresh): such a document, once committed, is replaced by `home`, the remote application's
// page. A page that keeps sending the window away is sent home only as often as a reload budget
// allows (core/faults/reload_budget.hpp); past that the error page shows, whose button loads
// `home`.
//
// A redirect of the top frame that WebKit does not follow (to vorn-app:, data:, about:) fails
// under the redirect's target, where WebKit would show its own error text; the error page shows
// instead, and its button loads `home` too.
void install_top_frame_guard(WebKitWebView* view, std::vector<std::string> window_origins,
                             std::string home);

// For a reload of `view`: whether its top document is of neither window origin, so that the reload
// loads `home` (load_home) instead. Asked before the web process of a stuck page is ended, after
// which the view's address no longer tells.
bool reloads_home(WebKitWebView* view);
void load_home(WebKitWebView* view);

}  // namespace vorn::gtk
