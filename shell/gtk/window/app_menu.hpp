#pragma once

#include <functional>

#include "core/startup/build_settings.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

struct MenuOptions {
  // What View > Reload does: the application decides which address to load again.
  std::function<void()> reload;
  // Adds View > Toggle Developer Tools (development builds only).
  bool developer_tools = false;
};

// The standard application menu of a desktop web shell: the application's own menu (About,
// Hide, Quit), File, Edit, View (Reload, zoom, Full Screen, and developer tools where enabled),
// Window and Help. Editing items act on the web view; they show their usual shortcuts but do
// not take the key presses, which keep reaching the page and its own editing.
GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, const ProductInfo& product,
                          GApplication* app, MenuOptions options);

}  // namespace vorn::gtk
