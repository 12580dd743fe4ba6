#include "gtk/window/start_page_load.hpp"

#include <string>

#include "core/url/app_origin.hpp"

namespace vorn::gtk {

void load_start_page(WebKitWebView* view, std::string_view remote_origin) {
  // WebKitGTK has no call to open a connection ahead of a load, but a load that the application
  // begins has the network process connect to its origin at once. So the view begins a load of
  // the remote origin, and in the same turn the start page's load replaces it. The web process,
  // which starts only now, receives both loads together and drops the first at its policy check,
  // before it has asked the server for anything: the navigation policy hears of that load, and
  // nothing else does (no load event, no history entry). The hand-over then finds its connection
  // open, and a failure to connect shows only when the hand-over's own load fails.
  if (remote_origin.starts_with("https://") || remote_origin.starts_with("http://")) {
    webkit_web_view_load_uri(view, std::string(remote_origin).c_str());
  }
  webkit_web_view_load_uri(view, std::string(kAppRootUrl).c_str());
}

}  // namespace vorn::gtk
