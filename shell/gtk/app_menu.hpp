#pragma once

#include "core/build_settings.hpp"
#include "webkit_compat.hpp"

namespace vorn::gtk {

// The standard application menu: the application's own menu (About, Hide, Quit), File, Edit,
// View, Window and Help. Editing items act on the web view; they carry no accelerators so that
// key presses keep reaching the page.
GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, const ProductInfo& product,
                          GApplication* app);

}  // namespace vorn::gtk
