#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// When the view's top frame fails to load a web page (no network, refused, unknown host, no answer
// within a deadline, an untrusted certificate, or an HTTP 5xx answer before the application has
// loaded once), the
// view shows the error page of that reason in its place (error_page.hpp), naming the host. The
// certificate is never let through. While a network error page shows, the failed address is
// loaded again when the desktop reports that the network is back.
void install_load_failure_pages(WebKitWebView* view);

}  // namespace vorn::gtk
