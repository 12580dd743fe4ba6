#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// A bar above the page that says "The page is not responding" while WebKit finds the view's web
// process unresponsive, with two buttons: Wait hides it (it comes back if the page still does not
// answer some seconds later), Reload ends the stuck process and loads the page again. It goes away
// by itself once the process answers again. The caller packs the returned widget above the view;
// it stays hidden until needed, also under gtk_widget_show_all().
GtkWidget* make_unresponsive_notice(WebKitWebView* view);

}  // namespace vorn::gtk
