#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// When the view's web process dies, or is ended for passing its memory ceiling, the page is
// loaded again, which brings the bridge back with it; but only a few times within a short time
// (core/faults/reload_budget.hpp), both kinds of ending counted together. Past that the view shows
// the error page of the last ending, whose button loads the failed page once more.
void install_crash_recovery(WebKitWebView* view);

}  // namespace vorn::gtk
