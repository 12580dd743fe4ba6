/*
 * Builds the window's menu bar and carries out what its items do. An item's "activate" signal,
 * from a click or an accelerator, calls one of the small functions below with a shared
 * MenuTargets, and that function acts on the window, the web view, the application or the reload
 * callback. The bar owns the MenuTargets, so the items can use it for as long as they hang in the
 * bar. The window, view, product and application are only borrowed and must outlive the menu's
 * use.
 */
#include "gtk/window/app_menu.hpp"

#include "core/window/zoom_steps.hpp"

namespace vorn::gtk {

namespace {

// Only `options` is held by value; `product` points at the caller's object, which show_about()
// reads long after build_app_menu() has returned.
struct MenuTargets {
  GtkWindow* window;
  WebKitWebView* view;
  const ProductInfo* product;
  GApplication* app;
  MenuOptions options;
};

// Gives back the empty menu under the new title, not the title item, since callers append to the
// menu.
GtkWidget* add_submenu(GtkWidget* bar, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  return menu;
}

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback action, MenuTargets* targets) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  // Swapped, so that `targets` arrives as the first argument: an action must be a function that
  // takes a MenuTargets*, which the GCallback cast leaves unchecked.
  g_signal_connect_swapped(item, "activate", action, targets);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* group, guint key, GdkModifierType mods) {
  gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
}

// A further shortcut for the same item, not shown beside it.
void add_hidden_accelerator(GtkWidget* item, GtkAccelGroup* group, guint key,
                            GdkModifierType mods) {
  gtk_widget_add_accelerator(item, "activate", group, key, mods, static_cast<GtkAccelFlags>(0));
}

// Shows the shortcut beside the item without taking the key press: the web view handles it.
void show_shortcut(GtkWidget* item, guint key, GdkModifierType mods) {
  // The cast relies on gtk_menu_item_new_with_mnemonic(), which gives the item a GtkAccelLabel as
  // its child.
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
}

void add_separator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

void show_about(MenuTargets* t) {
  // GTK reads a null-terminated list; the product's authors go in as one entry.
  const gchar* authors[] = {t->product->authors.c_str(), nullptr};
  gtk_show_about_dialog(t->window, "program-name", t->product->name.c_str(), "version",
                        t->product->version.c_str(), "comments", t->product->description.c_str(),
                        "authors", authors, "logo-icon-name", "com.vorn.app", nullptr);
}

// Iconifies like minimize(): a window hidden outright would take this menu with it and leave no
// item to bring it back.
void hide_window(MenuTargets* t) { gtk_window_iconify(t->window); }
// Ends the application's main loop without asking the windows, whereas close_window() sends a
// delete event that a handler can refuse.
void quit(MenuTargets* t) { g_application_quit(t->app); }
void close_window(MenuTargets* t) { gtk_window_close(t->window); }
void minimize(MenuTargets* t) { gtk_window_iconify(t->window); }
void toggle_maximize(MenuTargets* t) {
  // The state is asked of GTK at the time of the click, as the user can also maximise from the
  // title bar.
  if (gtk_window_is_maximized(t->window)) {
    gtk_window_unmaximize(t->window);
  } else {
    gtk_window_maximize(t->window);
  }
}
void toggle_fullscreen(MenuTargets* t) {
  // The GDK window is null until the window is realized, which counts as not full screen. The
  // single bit is tested because a window can be maximised and full screen at once.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(t->window));
  const bool full =
      window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (full) {
    gtk_window_unfullscreen(t->window);
  } else {
    gtk_window_fullscreen(t->window);
  }
}
// The callback must be set: calling an empty std::function throws.
void reload(MenuTargets* t) { t->options.reload(); }
void actual_size(MenuTargets* t) { webkit_web_view_set_zoom_level(t->view, kActualSize); }
void zoom_in_page(MenuTargets* t) {
  webkit_web_view_set_zoom_level(t->view, zoom_in(webkit_web_view_get_zoom_level(t->view)));
}
void zoom_out_page(MenuTargets* t) {
  webkit_web_view_set_zoom_level(t->view, zoom_out(webkit_web_view_get_zoom_level(t->view)));
}
void toggle_developer_tools(MenuTargets* t) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(t->view);
  // The inspector has a web view only while it is open, so this tells which way to toggle.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}
void edit(MenuTargets* t, const char* command) {
  webkit_web_view_execute_editing_command(t->view, command);
}
void undo(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_UNDO); }
void redo(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_REDO); }
void cut(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_CUT); }
void copy(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_COPY); }
void paste(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_PASTE); }
void select_all(MenuTargets* t) { edit(t, WEBKIT_EDITING_COMMAND_SELECT_ALL); }

}  // namespace

GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, const ProductInfo& product,
                          GApplication* app, MenuOptions options) {
  auto* targets = new MenuTargets{window, view, &product, app, std::move(options)};
  GtkWidget* bar = gtk_menu_bar_new();
  g_object_set_data_full(G_OBJECT(bar), "vorn-menu-targets", targets,
                         [](gpointer p) { delete static_cast<MenuTargets*>(p); });
  // The window takes its own reference to the group, so this one can go at the end of the
  // function.
  const GObjectPtr<GtkAccelGroup> owned_accelerators(gtk_accel_group_new());
  GtkAccelGroup* accelerators = owned_accelerators.get();
  gtk_window_add_accel_group(window, accelerators);

  const std::string about = "_About " + product.name;
  GtkWidget* app_menu = add_submenu(bar, product.name.c_str());
  add_item(app_menu, about.c_str(), G_CALLBACK(show_about), targets);
  add_separator(app_menu);
  add_item(app_menu, "_Hide", G_CALLBACK(hide_window), targets);
  add_separator(app_menu);
  add_accelerator(add_item(app_menu, "_Quit", G_CALLBACK(quit), targets), accelerators, GDK_KEY_q,
                  GDK_CONTROL_MASK);

  GtkWidget* file = add_submenu(bar, "_File");
  add_accelerator(add_item(file, "_Close Window", G_CALLBACK(close_window), targets), accelerators,
                  GDK_KEY_w, GDK_CONTROL_MASK);

  constexpr auto kNone = static_cast<GdkModifierType>(0);
  constexpr auto kCtrl = GDK_CONTROL_MASK;
  constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  GtkWidget* edit_menu = add_submenu(bar, "_Edit");
  show_shortcut(add_item(edit_menu, "_Undo", G_CALLBACK(undo), targets), GDK_KEY_z, kCtrl);
  show_shortcut(add_item(edit_menu, "_Redo", G_CALLBACK(redo), targets), GDK_KEY_z, kCtrlShift);
  add_separator(edit_menu);
  show_shortcut(add_item(edit_menu, "Cu_t", G_CALLBACK(cut), targets), GDK_KEY_x, kCtrl);
  show_shortcut(add_item(edit_menu, "_Copy", G_CALLBACK(copy), targets), GDK_KEY_c, kCtrl);
  show_shortcut(add_item(edit_menu, "_Paste", G_CALLBACK(paste), targets), GDK_KEY_v, kCtrl);
  show_shortcut(add_item(edit_menu, "Select _All", G_CALLBACK(select_all), targets), GDK_KEY_a,
                kCtrl);

  GtkWidget* view_menu = add_submenu(bar, "_View");
  GtkWidget* reload_item = add_item(view_menu, "_Reload", G_CALLBACK(reload), targets);
  add_accelerator(reload_item, accelerators, GDK_KEY_r, kCtrl);
  add_hidden_accelerator(reload_item, accelerators, GDK_KEY_F5, kNone);
  add_separator(view_menu);
  // The zoom items have no shortcuts: Ctrl+plus, Ctrl+minus, Ctrl+= and Ctrl+0 belong to the page.
  add_item(view_menu, "_Actual Size", G_CALLBACK(actual_size), targets);
  add_item(view_menu, "Zoom _In", G_CALLBACK(zoom_in_page), targets);
  add_item(view_menu, "Zoom _Out", G_CALLBACK(zoom_out_page), targets);
  add_separator(view_menu);
  add_accelerator(add_item(view_menu, "_Full Screen", G_CALLBACK(toggle_fullscreen), targets),
                  accelerators, GDK_KEY_F11, kNone);
  // Read through `targets`, which took over `options` above.
  if (targets->options.developer_tools) {
    add_separator(view_menu);
    add_accelerator(
        add_item(view_menu, "Toggle _Developer Tools", G_CALLBACK(toggle_developer_tools), targets),
        accelerators, GDK_KEY_i, kCtrlShift);
  }

  GtkWidget* window_menu = add_submenu(bar, "_Window");
  add_item(window_menu, "_Minimize", G_CALLBACK(minimize), targets);
  add_item(window_menu, "Ma_ximize", G_CALLBACK(toggle_maximize), targets);
  add_separator(window_menu);
  // No accelerator here: Ctrl+W already belongs to the File item, which calls the same
  // close_window().
  add_item(window_menu, "_Close Window", G_CALLBACK(close_window), targets);

  add_submenu(bar, "_Help");
  // The bar still has its floating reference, which the container it is packed into takes over.
  return bar;
}

}  // namespace vorn::gtk
