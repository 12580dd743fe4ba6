/*
 * Drives WebKit's find controller from a bar with an entry, a label and three buttons. Text typed
 * in the entry reaches search(), which starts the highlighting and the count; the controller
 * answers later through signals, and show_count() puts the number in the label. Opening the bar
 * and finishing a page load lead to the same search(). The controller belongs to the view and is
 * held without a reference, so it is valid only while view_ is not null.
 */
#include "gtk/window/find_bar.hpp"

#include <string>

#include "core/window/find_status.hpp"

namespace vorn::gtk {

namespace {

constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* name, GCallback clicked, gpointer data) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  // The button has only an icon, so the name is given both as a tooltip and to assistive
  // technology.
  gtk_widget_set_tooltip_text(button, name);
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  // Clicking Previous or Next leaves the focus in the entry, where typing can go on.
  gtk_widget_set_focus_on_click(button, FALSE);
  g_signal_connect_swapped(button, "clicked", clicked, data);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view),
      finder_(webkit_web_view_get_find_controller(view)),
      bar_(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6)),
      entry_(gtk_search_entry_new()),
      status_(gtk_label_new("")) {
  // Takes a reference of its own, so the bar stays valid until the destructor even if its
  // container is destroyed first.
  g_object_ref_sink(bar_);
  gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);
  atk_object_set_name(gtk_widget_get_accessible(bar_), "Find in page");
  atk_object_set_name(gtk_widget_get_accessible(entry_), "Find");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
  gtk_label_set_width_chars(GTK_LABEL(status_), 12);
  gtk_label_set_xalign(GTK_LABEL(status_), 0.0F);
  gtk_box_pack_start(GTK_BOX(bar_), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_),
                     icon_button("go-up-symbolic", "Previous",
                                 G_CALLBACK(+[](FindBar* self) { self->previous(); }), this),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_),
                     icon_button("go-down-symbolic", "Next",
                                 G_CALLBACK(+[](FindBar* self) { self->next(); }), this),
                     FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar_),
                   icon_button("window-close-symbolic", "Close",
                               G_CALLBACK(+[](FindBar* self) { self->close(); }), this),
                   FALSE, FALSE, 0);
  // The order matters: the children are shown first, as show_all would skip a bar that already has
  // no_show_all set and leave them hidden when open() shows the bar.
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);

  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect_swapped(entry_, "search-changed",
                           G_CALLBACK(+[](FindBar* self) { self->search(); }), this);
  g_signal_connect_swapped(
      finder_, "counted-matches",
      G_CALLBACK(+[](FindBar* self, guint matches) { self->show_count(matches); }), this);
  g_signal_connect_swapped(finder_, "failed-to-find-text",
                           G_CALLBACK(+[](FindBar* self) { self->show_count(0); }), this);
  // A new page is searched again once it has loaded, as long as the bar is open.
  g_signal_connect_swapped(view_, "load-changed",
                           G_CALLBACK(+[](FindBar* self, WebKitLoadEvent event) {
                             if (event == WEBKIT_LOAD_FINISHED && self->is_open()) self->search();
                           }),
                           this);
}

FindBar::~FindBar() {
  // A view that is gone has taken its handlers with it.
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(finder_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    // Otherwise GLib would write null into this freed object when the view goes.
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  gtk_widget_destroy(bar_);  // and with it the entry and buttons that call back here
  g_object_unref(bar_);
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_) != FALSE; }

void FindBar::open() {
  const bool was_open = is_open();
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);  // selects the entry's text
  // close() ended the search but left the text, so it is run again; an open bar has its search
  // already.
  if (!was_open) search();
}

void FindBar::close() {
  if (!is_open() || view_ == nullptr) return;
  gtk_widget_hide(bar_);
  webkit_find_controller_search_finish(finder_);
  clear_count();
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() {
  // Opening runs the search itself, so a further step would skip its first match.
  if (!is_open()) {
    open();
    return;
  }
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  if (!is_open()) {
    open();
    return;
  }
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) {
    webkit_find_controller_search_previous(finder_);
  }
}

bool FindBar::has_focus() const {
  GtkWidget* top = gtk_widget_get_toplevel(bar_);
  // Outside a window, gtk_widget_get_toplevel() gives the topmost container or the bar itself,
  // hence the type check.
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  return focus != nullptr && is_open() && gtk_widget_is_ancestor(focus, bar_);
}

void FindBar::search() {
  if (view_ == nullptr) return;
  const std::string text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (text.empty()) {
    webkit_find_controller_search_finish(finder_);
    clear_count();
    return;
  }
  // One more than the limit is asked for, so that a page with exactly the limit can be told from
  // one with more: a limit of 100 would ask for 101.
  webkit_find_controller_search(finder_, text.c_str(), kFindOptions, kFindMatchLimit + 1);
  webkit_find_controller_count_matches(finder_, text.c_str(), kFindOptions, kFindMatchLimit + 1);
}

void FindBar::show_count(unsigned matches) {
  gtk_label_set_text(GTK_LABEL(status_), find_status_label(matches).c_str());
}

void FindBar::clear_count() {
  gtk_label_set_text(GTK_LABEL(status_), find_status_label(std::nullopt).c_str());
}

}  // namespace vorn::gtk
