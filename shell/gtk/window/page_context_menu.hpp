#pragma once

#include <functional>
#include <string>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

struct PageMenuActions {
  // Open Link in Browser: given only addresses a clicked link would open in the browser.
  std::function<void(std::string address)> open_in_browser;
  std::function<void()> reload;
  std::function<void()> print;
  bool developer_tools = false;
  // Test builds only: each menu's labels are appended to this file as one line, separated by
  // tabs ("-" for a separator), once the menu shows, and a line "(closed)" once it has gone.
  std::string test_log;
};

// Replaces WebKit's stock context menu with Vorn's own (core/window/context_menu_items.hpp):
// WebKit's spelling entries, copy and editing items are kept where the list names them, Open Link
// in Browser, Undo, Redo, Reload and Print are Vorn's, and nothing else of the stock menu is shown.
// A page that handles `contextmenu` and prevents the default gets no menu from here.
void install_page_context_menu(WebKitWebView* view, PageMenuActions actions);

}  // namespace vorn::gtk
