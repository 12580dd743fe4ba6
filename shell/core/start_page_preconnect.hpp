#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Runs at document start in the top frame of the start page (the application origin's root):
// it adds a preconnect hint for `remote_origin`, so that WebKit opens the connection to the
// remote application (name lookup, TCP and TLS) while the start page loads, and the hand-over's
// request finds it ready. WebKit does that by itself only for loads that the view starts, not for
// a navigation that a page starts. Other pages of the application origin get no hint. Empty when
// `remote_origin` is not an https origin.
std::string start_page_preconnect_script(std::string_view remote_origin);

}  // namespace vorn
