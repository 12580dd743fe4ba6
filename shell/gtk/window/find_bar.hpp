#pragma once

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// The find bar between the menu and the page: a search entry, the number of matches, Previous,
// Next and a close button. It searches as the user types, case-insensitively and wrapping around,
// and searches its text again in each page the view loads while it is open. Closing it clears the
// page's highlight and gives the focus back to the page. The widget is the caller's to pack; it
// stays hidden until shown, also under gtk_widget_show_all().
class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  ~FindBar();

  GtkWidget* widget() const { return bar_; }

  // Shows the bar (if hidden) and puts the focus in its entry, its text selected.
  void open();
  void close();
  // Goes to the next (previous) match; opens the bar first when it is hidden.
  void next();
  void previous();
  // Whether the focus is in the bar.
  bool has_focus() const;

 private:
  void search();
  void show_count(unsigned matches);
  void clear_count();
  bool is_open() const;

  WebKitWebView* view_;  // null once the view is gone
  WebKitFindController* finder_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* status_;
};

}  // namespace vorn::gtk
