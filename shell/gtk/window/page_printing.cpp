/*
 * Sends both the shell's print command and the page's own print request through run(), which shows
 * the dialog or, with a test PDF set, prints straight to that file. Settings accepted in one
 * dialog are stored and applied to the next operation. The view is watched through a weak pointer,
 * so either this object or the view may go first.
 */
#include "gtk/window/page_printing.hpp"

#include <cstdio>

namespace vorn::gtk {

namespace {

// The name of GTK's print-to-file printer.
constexpr const char* kPrintToFile = "Print to File";

// gtk_widget_get_toplevel returns the topmost widget even when that is no window, hence the check.
// With null the dialog has no parent.
GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

PagePrinting::PagePrinting(WebKitWebView* view, std::optional<std::string> test_pdf)
    : view_(view), test_pdf_(std::move(test_pdf)) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  // window.print(): the page's request takes the same road as the shell's own.
  g_signal_connect(view_, "print",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
                     static_cast<PagePrinting*>(self)->run(operation);
                     // TRUE tells WebKit the request is handled, so it does not open a second
                     // dialog.
                     return TRUE;
                   }),
                   this);
}

PagePrinting::~PagePrinting() {
  // A view that is gone has taken its handler with it.
  if (view_ == nullptr) return;
  // The handler holds a bare `this`, so it must be gone before this object is.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void PagePrinting::print() {
  if (view_ == nullptr) return;
  GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view_));
  run(operation.get());
}

void PagePrinting::run(WebKitPrintOperation* operation) {
  // Set before the dialog runs, so that it opens with the last accepted choices.
  if (settings_) webkit_print_operation_set_print_settings(operation, settings_.get());
  if (page_setup_) webkit_print_operation_set_page_setup(operation, page_setup_.get());
  if (test_pdf_) {
    const GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), kPrintToFile);
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // g_filename_to_uri needs an absolute path and returns null for a relative one.
    GCharPtr uri(g_filename_to_uri(test_pdf_->c_str(), nullptr, nullptr));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    webkit_print_operation_set_print_settings(operation, settings.get());
    const std::string log = *test_pdf_ + ".log";
    if (FILE* out = std::fopen(log.c_str(), "a")) {
      std::fputs("print dialog\n", out);
      std::fclose(out);
    }
    webkit_print_operation_print(operation);
    return;
  }
  if (webkit_print_operation_run_dialog(operation, window_of(view_)) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // The getters lend their objects, so a reference is taken to keep them after the operation
    // ends. A cancelled dialog skips this and leaves the earlier choices in place.
    settings_.reset(
        GTK_PRINT_SETTINGS(g_object_ref(webkit_print_operation_get_print_settings(operation))));
    page_setup_.reset(
        GTK_PAGE_SETUP(g_object_ref(webkit_print_operation_get_page_setup(operation))));
  }
}

}  // namespace vorn::gtk
